#include "Effects/Sharpen.h"

#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Convolution.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

// The colour samples of a row of float pixels held to [0, 1], the alpha
// sample chosen back by its lane: a loop the compiler vectorises (a NaN
// stays, as each comparison is false), built again for AVX2.
inline __attribute__((always_inline)) void ClampColoursBody(float* row, int samples, int alpha)
{
    for (int i = 0; i < samples; ++i) {
        const float v = row[i];
        const float held = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        row[i] = (i & 3) == alpha ? v : held;
    }
}

void ClampColours(float* row, int samples, int alpha) { ClampColoursBody(row, samples, alpha); }

#if RB_HAVE_SSE2
RB_TARGET_AVX2 void ClampColoursWide(float* row, int samples, int alpha) { ClampColoursBody(row, samples, alpha); }
#endif

// Bytes of source rows, bordered, that one band of the banded form holds:
// the band target's samples as floats, 256 KiB at the default target.
std::size_t BandBytes() { return static_cast<std::size_t>(ipp_standin::BandTarget()) * sizeof(float); }

// The render in bands of rows, each band's rows of the source bordered in a
// small frame, convolved, clamped and given the source's alpha while in
// cache: the same bytes as Process over a bordered copy of the whole frame
// and the alpha after it. Where the engine's own memory serves the render
// (with a host allocator the bordered frame is the host's, as Process draws
// it) and the frames are apart and of one layout; false, with nothing to
// rely on in dst, otherwise or when a band's frame cannot be had. Forcing
// the plain kernels forces Process.
bool ProcessInBands(CFrame* src, CFrame* dst, float s, MemoryAllocator* allocator)
{
    if (ippStandInPlainKernelsForced() || (allocator && allocator->GetHostAllocator()) || !EffectCommon::FramesApart(src, dst)
        || src->m_pfPixelFormat != dst->m_pfPixelFormat || !EffectCommon::FramesMatch(src, dst))
        return false;
    float kernel[9];
    CSharpen::Kernel(s, kernel);
    const int width = std::min(src->m_nWidth, dst->m_nWidth), height = std::min(src->m_nHeight, dst->m_nHeight);
    const int depth = src->m_nDepth;
    if (width < 1 || height < 1)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(depth);
    const int rows = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(height), std::max<std::size_t>(4, BandBytes() / (rowBytes + 2 * static_cast<std::size_t>(depth)))));
    // One band frame per run of bands on a thread; the bands' rows do not
    // depend on the thread count, and each output row only on its own.
    const int threads = ipp_standin::ParallelThreads();
    const int runs = std::max(1, std::min(threads, (height + rows - 1) / rows));
    const int runRows = (height + runs - 1) / runs;
    std::atomic<bool> done{true};
    const bool ran = ipp_standin::ParallelBands(height, runRows, [&](int begin, int end) {
        CFrame band;
        if (!band.Init(width + 2, rows + 2, depth, allocator, src->m_pfPixelFormat, src->m_bFlipped)) {
            done.store(false);
            return;
        }
        for (int y0 = begin; y0 < end; y0 += rows) {
            const int y1 = std::min(end, y0 + rows);
            // Rows y0 - 1 .. y1 of the source, limited to the frame, their
            // edge pixels repeated: what the bordered copy holds there.
            for (int r = 0; r < y1 - y0 + 2; ++r) {
                const unsigned char* from = Processors::Row<unsigned char>(src, std::min(std::max(y0 - 1 + r, 0), height - 1));
                unsigned char* to = Processors::Row<unsigned char>(&band, r);
                std::memcpy(to + depth, from, rowBytes);
                std::memcpy(to, from, static_cast<std::size_t>(depth));
                std::memcpy(to + rowBytes + depth, from + rowBytes - depth, static_cast<std::size_t>(depth));
            }
            CFrame in, out, kept;
            if (!in.Init(&band, 0, 0, width + 2, y1 - y0 + 2, band.m_bFlipped)
                || !out.Init(dst, 0, y0, width, y1 - y0, dst->m_bFlipped)
                || !kept.Init(src, 0, y0, width, y1 - y0, src->m_bFlipped)
                || !Processors::CFilter().Process(&in, &out, kernel, 3, true)) {
                done.store(false);
                return;
            }
            CSharpen::ClampImage(&out);
            EffectCommon::RestoreSourceAlpha(&kept, &out);
        }
    });
    return ran && done.load();
}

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
    if (s > 0.0f && ProcessInBands(a.src, a.dst, s, a.allocator))
        return true;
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
    const int alpha = Processors::AlphaIndex(format);
    const int samples = 4 * frame->m_nWidth;
#if RB_HAVE_SSE2
    const bool wide = ipp_standin::UseSimd() && ipp_standin::HasAvx2();
#else
    const bool wide = false;
#endif
    for (int y = 0; y < frame->m_nHeight; ++y) {
        float* row = Processors::Row<float>(frame, y);
        if (wide)
            ClampColoursWide(row, samples, alpha);
        else
            ClampColours(row, samples, alpha);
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
