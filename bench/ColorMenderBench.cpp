// Color Mender per 1920x1080 frame on the CPU, 8-bit and float, against a
// memcpy of the frame.
#include "bench/BenchFrames.h"

#include "Effects/Colorbalance.h"

#include <cstring>

namespace {

// The host as the effect sees it during a render: the parameters only.
class ParamHost : public IVideoHost {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void GetParam(unsigned index, EffectParam* out, ParamType type) override
    {
        // The "Warm" preset: every stage of the formula does work.
        std::memset(out, 0, sizeof(*out));
        static const float floats[] = {1.0f, 0.5151f, 0.5001f, 0.4851f};
        if (index == 0)
            out->dwColor = 0xCB5454;
        else if (index <= 4)
            out->fValue = floats[index - 1];
        out->Type = type;
    }
    void SetParam(unsigned, EffectParam*, bool) override {}
    void* GetFrame(RenderInfo*, FrameParams*) override { return nullptr; }
    void ReleaseFrame(void*, FrameParams*) override {}
    void OnCustomUIEvent(UICallbackParams*) override {}
    HostInfo GetHostInfo() override { return HostInfo{}; }
};

void BM_ColorMender(benchmark::State& state, PixelFormat format)
{
    rbbench::BenchFrame src(format), dst(format);
    FrameParams s = src.ref().GetFrameParams(), d = dst.ref().GetFrameParams();
    ParamHost host;
    CColorbalance* effect = new CColorbalance();
    rbbench::MemcpyRatio ratio(state, src.bytes());
    for (auto _ : state) {
        if (!effect->Render(&host, &s, nullptr, &d, nullptr))
            state.SkipWithError("render failed");
        benchmark::ClobberMemory();
    }
    effect->Release();
}

BENCHMARK_CAPTURE(BM_ColorMender, 8u, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColorMender, 32f, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
