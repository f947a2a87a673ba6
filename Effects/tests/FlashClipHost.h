// A host serving a clip of uniform frames for Flash Calm's tests: frame f is
// a grey of a chosen level with alpha 200 + f, so every frame is told apart
// by its pixels. It records every frame it is asked for and counts the
// frames not yet given back.
#pragma once

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace flashtest {

using rbtest::TestFrame;

// Levels of the clips' frames (grey, 0..255): normal, flash and dark.
constexpr int kNormal = 128, kFlash = 242, kDark = 20;

class ClipHost : public gltest::GLTestHost {
public:
    struct Request {
        int frame;
        uint32_t flags;
        double time;
        double aspect;
    };

    ClipHost(std::vector<int> const& levels, PixelFormat format, uint32_t caps, uint32_t instance)
        : m_caps(caps), m_instance(instance), m_format(format)
    {
        for (std::size_t f = 0; f < levels.size(); ++f) {
            m_frames.push_back(std::make_unique<TestFrame>(6, 4, format));
            Paint(*m_frames.back(), levels[f], static_cast<int>(f));
        }
    }

    static void Paint(TestFrame& frame, int level, int index)
    {
        const bool isFloat = frame.format() == PixelFormatBGRA32F || frame.format() == PixelFormatARGB32F;
        const int alpha = frame.format() == PixelFormatARGB8 || frame.format() == PixelFormatARGB32F ? 0 : 3;
        const double unit = isFloat ? 1.0 / 255.0 : 1.0;
        frame.Fill([&](int, int, int c) { return (c == alpha ? 200 + index : level) * unit; });
    }

    int Count() const { return static_cast<int>(m_frames.size()); }
    TestFrame& Frame(int f) { return *m_frames[static_cast<std::size_t>(f)]; }

    // Test knobs.
    void SetCaps(uint32_t caps) { m_caps = caps; }
    void FailFrame(int f) { m_failing[f] = true; }
    void FailAll(bool fail) { m_failAll = fail; }
    // Frames delivered as 8-bit BGRA whatever was asked for, as the editor's
    // host does.
    void DeliverBytes(bool bytes) { m_deliverBytes = bytes; }
    // Frames delivered one column narrower than the clip's.
    void DeliverNarrower(bool narrower) { m_narrower = narrower; }

    std::vector<Request> requests;
    int outstanding = 0;

    // Like the editor's host, only the value's own bytes are written: 4 for
    // a float, the rest stays as the caller left it.
    void GetParam(unsigned index, EffectParam* out, ParamType type) override
    {
        EffectParam value{};
        GLTestHost::GetParam(index, &value, type);
        std::memcpy(out->bytes, value.bytes, type == ParamTypePoint ? 8 : 4);
        out->Type = type;
    }

    void* GetFrame(RenderInfo* info, FrameParams* frame) override
    {
        requests.push_back({info->nFrame, info->dwFlags, info->dTime, info->dPixelAspect});
        const int f = info->nFrame;
        if (m_failAll || f < 0 || f > Count() || m_failing[f])
            return nullptr;
        // The frame equal to the clip's length gives the last frame.
        TestFrame& source = Frame(std::min(f, Count() - 1));
        if (m_deliverBytes && source.format() != PixelFormatBGRA8) {
            m_bytes = std::make_unique<TestFrame>(source.width(), source.height(), PixelFormatBGRA8);
            Paint(*m_bytes, kNormal, f);
            *frame = m_bytes->params();
        } else {
            *frame = source.params();
        }
        if (m_narrower)
            frame->width -= 1;
        ++outstanding;
        return &source;
    }

    void ReleaseFrame(void* handle, FrameParams* frame) override
    {
        if (handle)
            --outstanding;
        std::memset(frame, 0, sizeof(*frame));
    }

    HostInfo GetHostInfo() override
    {
        HostInfo info = GLTestHost::GetHostInfo();
        info.dwCaps = m_caps;
        info.dwInstanceID = m_instance;
        return info;
    }

private:
    uint32_t m_caps;
    uint32_t m_instance;
    PixelFormat m_format;
    std::vector<std::unique_ptr<TestFrame>> m_frames;
    std::map<int, bool> m_failing;
    bool m_failAll = false;
    bool m_deliverBytes = false;
    bool m_narrower = false;
    std::unique_ptr<TestFrame> m_bytes;
};

}  // namespace flashtest
