#include "Processors/Smooth.h"

#include "Common/VKMath.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/KeptAlpha.h"
#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <cstdint>

namespace Processors {

namespace {

constexpr int kMaxTaps = 619;

// 1 / (1 + x + x^2/2 + x^3/6 + x^4/24 + x^5/120) with single-precision
// coefficients: an exponential decay cheap enough for the tables.
inline float ApproxExp(float x)
{
    const float x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x;
    return 1.0f / (1.0f + x + x2 * 0.5f + x3 * 0.16666667f + x4 * 0.041666668f + x5 * 0.008333333f);
}

// A float limited to an integer range before it is truncated (NaN gives lo).
inline int TruncLimited(float v, int lo, int hi)
{
    return static_cast<int>(ClampFinite(v, static_cast<float>(lo), static_cast<float>(hi)));
}

// One pass of the filter over `channels` samples at `offsets` of each pixel,
// along rows (horizontal) or columns: the taps around each sample, positions
// past the ends taking the first or last sample.
struct Pass {
    const unsigned* kernel;
    const unsigned* range;  // indexed by 255 + neighbour - centre
    const unsigned char* contrast;
    int taps;
    int pixelBytes;
    int channels;
    int offsets[3];
};

// The weighted mean of the samples at `offset` of the tap pixels around a
// centre value, through the contrast table.
inline unsigned char Smoothed(Pass const& p, const unsigned char* const* taps, int offset, int centre)
{
    std::uint32_t sum = 0, norm = 1;
    for (int k = 0; k < p.taps; ++k) {
        const int v = taps[k][offset];
        const std::uint32_t w = (p.kernel[k] * p.range[255 + v - centre]) >> 8;
        sum += static_cast<std::uint32_t>(v) * w;
        norm += w;
    }
    return p.contrast[sum / norm];
}

bool RunPass(Pass const& p, CFrame const* src, CFrame* dst, int width, int height, bool horizontal)
{
    const int half = p.taps / 2;
    return ForRowBands(height, static_cast<long long>(width) * p.taps, [&](int y0, int y1) {
        // The pixels under the taps, in the order of the kernel.
        const unsigned char* taps[kMaxTaps];
        const unsigned char* rows[kMaxTaps];
        for (int y = y0; y < y1; ++y) {
            const unsigned char* row = Row<unsigned char>(src, y);
            unsigned char* out = Row<unsigned char>(dst, y);
            if (!horizontal)
                for (int k = 0; k < p.taps; ++k)
                    rows[k] = Row<unsigned char>(src, std::min(height - 1, std::max(0, y + k - half)));
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < p.taps; ++k)
                    taps[k] = horizontal ? row + static_cast<std::ptrdiff_t>(std::min(width - 1, std::max(0, x + k - half))) * p.pixelBytes
                                         : rows[k] + static_cast<std::ptrdiff_t>(x) * p.pixelBytes;
                const unsigned char* centre = row + static_cast<std::ptrdiff_t>(x) * p.pixelBytes;
                unsigned char* result = out + static_cast<std::ptrdiff_t>(x) * p.pixelBytes;
                for (int c = 0; c < p.channels; ++c)
                    result[p.offsets[c]] = Smoothed(p, taps, p.offsets[c], centre[p.offsets[c]]);
            }
        }
    });
}

// A frame that can serve as the horizontal pass's output: the source's
// layout and at least the region's size.
bool UsableTemp(CFrame* temp, CFrame const* src, CommonSize size)
{
    return temp && temp->m_pBuffer && temp->m_pfPixelFormat == src->m_pfPixelFormat && Layout(temp) == Layout(src)
           && temp->m_nWidth >= size.width && temp->m_nHeight >= size.height;
}

// A caller's working frame that can hold an 8-bit BGRA copy of a frame.
bool UsableWork(CFrame* work, CFrame const* of)
{
    return work && work->m_pBuffer && work->m_pfPixelFormat == PixelFormatBGRA8 && Layout(work) == LayoutClass::Byte4
           && work->m_nWidth >= of->m_nWidth && work->m_nHeight >= of->m_nHeight;
}

}  // namespace

int CSmooth::Taps(int height, float radius, bool doubleRadius)
{
    // Rows per 240 as a float: a region under 240 rows still gets its share.
    const float reach = static_cast<float>(height) / 240.0f * (doubleRadius ? 2.0f : 1.0f) * radius * 15.0f;
    const int taps = 2 * TruncLimited(reach, -1, 100000) + 1;
    return taps < 3 ? 3 : (taps > 620 ? kMaxTaps : taps);
}

double CSmooth::RangeScale(float tolerance)
{
    const float cube = tolerance * tolerance * tolerance;
    const double m = cube < 0.0001f ? 10000.0 : 1.0 / cube;
    return m / 1.4142135623730951;
}

void CSmooth::FillGaussKernel(int taps, float shape)
{
    taps = std::min(kMaxTaps, std::max(1, taps));
    const float squared = shape * shape;
    const float b = squared < 0.000001f ? 500000.0f : 0.5f / squared;
    const float start = -(1.1f - shape) / 2.0f;
    const float step = taps > 1 ? (1.1f - shape) / static_cast<float>(taps - 1) : 0.0f;
    unsigned halfSum = 0;
    for (int i = 0; i < taps / 2; ++i) {
        const float p = start + static_cast<float>(i) * step;
        const unsigned w = static_cast<unsigned>(TruncLimited(ApproxExp(p * p * b) * 65025.0f + 0.5f, 0, 65025));
        m_nKernel[i] = w;
        m_nKernel[taps - 1 - i] = w;
        halfSum += w;
    }
    m_nKernel[taps / 2] = 65025;
    // The weights then sum to about 256.
    const unsigned divisor = (2 * halfSum + 65025) >> 8;
    for (int i = 0; i < taps; ++i)
        m_nKernel[i] /= divisor;
}

void CSmooth::FillMaskLookup(double scale)
{
    for (int d = 0; d < 256; ++d) {
        const double x = d * scale * 0.003921569f;
        const unsigned w = static_cast<unsigned>(TruncLimited(ApproxExp(static_cast<float>(x * x)) * 255.0f + 0.5f, 0, 255));
        m_nMaskLookup[255 + d] = w;
        m_nMaskLookup[255 - d] = w;
    }
}

void CSmooth::PrepareMaskLookupTable(float scale) { FillMaskLookup(scale); }

void CSmooth::PrepareContrastTable(float contrast)
{
    for (int i = 0; i < 256; ++i) {
        const float v = i * 0.003921569f;
        const float curve = 0.5f * VKMath::FastSin((v - 0.5f) * 3.1415927f) + 0.5f;
        const int value = TruncLimited(5.0f * contrast, -1000, 1000)
                          + TruncLimited(((1.0f - contrast) * v + curve * contrast) * 255.0f + 0.5f, -100000, 100000);
        // A byte table: values below 0 are held at 0 as well as those above 255.
        m_ucContrast[i] = static_cast<unsigned char>(std::min(255, std::max(0, value)));
    }
}

void CSmooth::Render(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                     float radius, float contrast, bool doubleRadius, bool oneChannel)
{
    const LayoutClass want = oneChannel ? LayoutClass::Byte1 : LayoutClass::Byte4;
    if (CommonLayout({src, dst}) != want || (oneChannel && src->m_pfPixelFormat != PixelFormatGray8))
        return;
    const CommonSize size = GetCommonSize({src, dst});
    if (size.Empty())
        return;

    const int taps = Taps(size.height, radius, doubleRadius);
    CFrame scratch;
    CFrame* between = temp;
    if (!UsableTemp(temp, src, size)) {
        if (!scratch.Init(size.width, size.height, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped))
            return;
        between = &scratch;
    }
    FillGaussKernel(taps, shape * shape);
    FillMaskLookup(RangeScale(tolerance));
    PrepareContrastTable(contrast);

    // The colour bytes: after alpha in an alpha-first frame.
    const int first = IsAlphaFirst(src->m_pfPixelFormat) ? 1 : 0;
    const Pass pass{m_nKernel, m_nMaskLookup, m_ucContrast, taps, oneChannel ? 1 : 4, oneChannel ? 1 : 3,
                    {first, first + 1, first + 2}};
    if (RunPass(pass, src, between, size.width, size.height, true))
        RunPass(pass, between, dst, size.width, size.height, false);
}

void CSmooth::Render_8u_AC4R(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                             float radius, float contrast, bool doubleRadius)
{
    Render(src, dst, temp, allocator, shape, tolerance, radius, contrast, doubleRadius, false);
}

void CSmooth::Render_8u_C1R(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                            float radius, float contrast, bool doubleRadius)
{
    Render(src, dst, temp, allocator, shape, tolerance, radius, contrast, doubleRadius, true);
}

void CSmooth::Process(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                      float radius, float contrast, bool doubleRadius, CFrame* srcWork, CFrame* dstWork)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return;
    if (src->m_pfPixelFormat == PixelFormatGray8 && dst->m_pfPixelFormat == PixelFormatGray8) {
        Render_8u_C1R(src, dst, temp, allocator, shape, tolerance, radius, contrast, doubleRadius);
        return;
    }
    // The work runs in 8-bit BGRA: other layouts are converted on the way in
    // and out, through the caller's working frames when they can hold it.
    CFrame srcScratch, dstScratch;
    CFrame* from = src;
    if (src->m_pfPixelFormat != PixelFormatBGRA8) {
        from = UsableWork(srcWork, src) ? srcWork : &srcScratch;
        if ((from == &srcScratch && !srcScratch.Init(src->m_nWidth, src->m_nHeight, 4, allocator, PixelFormatBGRA8, src->m_bFlipped))
            || !CColorSpaceConverter().Process(src, from))
            return;
    }
    CFrame* to = dst;
    KeptAlpha alpha;
    if (dst->m_pfPixelFormat != PixelFormatBGRA8) {
        to = UsableWork(dstWork, dst) ? dstWork : &dstScratch;
        if ((to == &dstScratch && !dstScratch.Init(dst->m_nWidth, dst->m_nHeight, 4, allocator, PixelFormatBGRA8, dst->m_bFlipped))
            || !CSetChannelColor().Process(to, 3, 255) || !alpha.Save(dst, allocator))
            return;
    }
    Render_8u_AC4R(from, to, temp, allocator, shape, tolerance, radius, contrast, doubleRadius);
    if (to != dst && CColorSpaceConverter().Process(to, dst))
        alpha.Restore();
}

}  // namespace Processors
