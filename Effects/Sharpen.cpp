#include "Effects/Sharpen.h"

#include "Effects/EffectShaders.h"
#include "Processors/Convolution.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>

namespace {

char const* const s_szPresetNames[] = {"Gentle", "Harsh", "Reset to None", "Subtle"};

constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Strength.
constexpr EffectValue s_llPresetData[] = {F(0.37f), F(1.0f), F(0.0f), F(0.085f)};

char const* const s_szToolTips[] = {"Sets how strongly to sharpen the image"};

constexpr EffectParamDesc s_Params[] = {FloatParam("Strength", 0.285f, 0.0f, 100.0f, 0, 0)};

const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentSharpen}};

const EffectDescription s_Description = DescribeEffect<CSharpen::kParamCount>(
    "Crispen", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

}  // namespace

EffectDescription const& CSharpen::Description() { return s_Description; }

void CSharpen::Kernel(float s, float (&kernel)[9])
{
    const float d = (1.0f - s) * 1.9f + 0.1f;
    for (float& w : kernel)
        w = -1.0f / (8.0f * d);
    kernel[4] = 16.0f / (8.0f * d);
    // The centre is made from the outer weight so that the nine sum to 1.
    kernel[4] = -8.0f * kernel[0] + 1.0f;
}

bool CSharpen::ProcessCPU(EffectCPUArgs& a)
{
    const float s = 0.9f * a.params.Float(kStrength);
    // A copy at Strength 0 is a finished render; a copy for want of a
    // scratch frame is not.
    if (!Process(a.src, a.dst, s, a.allocator) && s > 0.0f)
        return false;
    EffectCommon::RestoreSourceAlpha(a.src, a.dst);
    return true;
}

bool CSharpen::Process(CFrame* src, CFrame* dst, float s, MemoryAllocator* allocator)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || !(s > 0.0f)) {
        Processors::CCopy().Process(src, dst);
        return false;
    }
    float kernel[9];
    Kernel(s, kernel);
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);

    // The source with a border of one replicated pixel.
    CFrame bordered;
    if (width < 1 || height < 1
        || !bordered.Init(width + 2, height + 2, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped)
        || !bordered.m_pBuffer) {
        Processors::CCopy().Process(src, dst);
        return false;
    }
    bool done = EffectCommon::ForBands(height, width, [&](int begin, int end) {
        Processors::CCopy().Process(src, 0, begin, width, end - begin, &bordered, 1, begin + 1);
    });
    done = done && Processors::CFillBorder().Process(&bordered, &bordered, 1, 1);
    // Each band of the destination from its rows of the bordered frame and
    // the one above and below.
    done = done && EffectCommon::ForBands(height, width, [&](int begin, int end) {
        CFrame in, out;
        in.Init(&bordered, 0, begin, width + 2, end - begin + 2, bordered.m_bFlipped);
        out.Init(dst, 0, begin, width, end - begin, dst->m_bFlipped);
        Processors::CFilter().Process(&in, &out, kernel, 3, true);
        ClampImage(&out);
    });
    if (!done)
        Processors::CCopy().Process(src, dst);
    return done;
}

void CSharpen::ClampImage(CFrame* frame)
{
    if (!frame || !frame->m_pBuffer)
        return;
    const int format = frame->m_pfPixelFormat;
    if (Processors::Layout(frame) != Processors::LayoutClass::Float4)
        return;
    const int first = Processors::IsAlphaFirst(format) ? 1 : 0;
    for (int y = 0; y < frame->m_nHeight; ++y) {
        float* row = Processors::Row<float>(frame, y);
        for (int x = 0; x < frame->m_nWidth; ++x)
            for (int c = first; c < first + 3; ++c) {
                float& v = row[4 * x + c];
                v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            }
    }
}

bool CSharpen::ProcessGL(EffectGLArgs& a)
{
    // Strength 0 leaves the picture as it is, as on the CPU: the kernel of
    // s = 0 would still sharpen.
    const float s = 0.9f * a.params.Float(kStrength);
    float kernel[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    if (s > 0.0f)
        Kernel(s, kernel);
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& p) {
        // Column N of the kernel, top to bottom.
        p.SetFloat3("fMat0", kernel[0], kernel[3], kernel[6]);
        p.SetFloat3("fMat1", kernel[1], kernel[4], kernel[7]);
        p.SetFloat3("fMat2", kernel[2], kernel[5], kernel[8]);
    });
    a.output = &target;
    return drawn;
}
