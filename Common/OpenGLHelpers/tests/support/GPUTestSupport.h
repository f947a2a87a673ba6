// Fixture and comparisons for GPU tests on Mesa: a test host with its context
// current, a bound GPUHelper with the effects' 10 x 10 view, textures freed
// at the end, and a check that nothing of the GL manager leaked.
#pragma once

#include "Common/OpenGLHelpers/GPUHelper.h"
#include "Common/OpenGLHelpers/ShaderRecord.h"
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace gltest {

class GPUTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Depot().ResetControls();
        m_before = Depot().Counts();
        ASSERT_TRUE(m_host.Begin());
        m_helper.SetParams(&m_host, m_host.Context());
        m_helper.TuneViewNew(10, 10);
    }

    void TearDown() override
    {
        for (TextureParams& t : m_textures)
            m_host.FreeTexture(t);
        m_helper.SetParams(nullptr, nullptr);
        m_host.End();
        Depot().ResetControls();
        GLDepotCounts const after = Depot().Counts();
        EXPECT_EQ(after.nTextures, m_before.nTextures) << "textures leaked";
        EXPECT_EQ(after.nShaders, m_before.nShaders) << "programs leaked";
        EXPECT_EQ(after.nBuffers, m_before.nBuffers) << "buffers leaked";
    }

    // A texture freed at the end of the test; pitch 0 means packed rows.
    TextureParams& Texture(int width, int height, PixelFormat format, void const* data = nullptr, int pitch = 0)
    {
        m_textures.push_back(m_host.MakeTexture(width, height, format, data, pitch));
        EXPECT_NE(m_textures.back().pTexture, nullptr);
        return m_textures.back();
    }

    std::vector<float> ReadFloats(TextureParams const& t)
    {
        std::vector<float> out(static_cast<std::size_t>(t.nImageWidth) * t.nImageHeight * 4, -999.0f);
        EXPECT_TRUE(m_host.Read(t, out.data()));
        return out;
    }

    std::vector<unsigned char> ReadBytes(TextureParams const& t)
    {
        std::vector<unsigned char> out(static_cast<std::size_t>(t.nImageWidth) * t.nImageHeight * 4, 0xEE);
        EXPECT_TRUE(m_host.Read(t, out.data()));
        return out;
    }

    // A shader record of plain GLSL, as the build stores them.
    GPUHelper::ShaderStruct Record(std::string const& text)
    {
        m_texts.push_back(text);
        std::string const& kept = m_texts.back();
        int const n = static_cast<int>(kept.size());
        return {kept.data(), n, n, ShaderRecordHash(kept.data(), kept.size())};
    }

    GLTestHost m_host;
    GPUHelper m_helper;
    GLDepotCounts m_before{};
    std::deque<TextureParams> m_textures;
    std::deque<std::string> m_texts;
};

// Compares two images of four values per pixel and reports the worst pixel.
inline ::testing::AssertionResult ImagesNear(std::vector<float> const& actual, std::vector<float> const& expected,
                                             int width, double tolerance)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " vs " << expected.size();
    double worst = -1;
    std::size_t at = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        double const d = std::isnan(actual[i]) != std::isnan(expected[i])
                             ? INFINITY
                             : std::fabs(static_cast<double>(actual[i]) - expected[i]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    std::size_t const pixel = at / 4;
    return ::testing::AssertionFailure()
           << "worst difference " << worst << " at pixel (" << pixel % width << ", " << pixel / width
           << ") channel " << at % 4 << ": got " << actual[at] << ", expected " << expected[at];
}

inline std::vector<float> ToFloats(std::vector<unsigned char> const& bytes)
{
    return std::vector<float>(bytes.begin(), bytes.end());
}

// The vertex stage used by tests that draw with their own fragment stage:
// uv runs 0..1 over the quad.
inline char const* PlainVertexShader()
{
    return "#version 120\n"
           "varying vec2 uv;\n"
           "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n";
}

}  // namespace gltest
