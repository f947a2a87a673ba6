#include "Effects/FacePixelator.h"

#include "Effects/EffectShaders.h"
#include "Effects/PixelRatioHelper.h"
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_floodfill.h"
#include "Processors/Blur.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Processors/Mix.h"
#include "Processors/VideoSample.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

char const* const s_szPresetNames[] = {"Left Face", "Max", "Min", "Reset to None", "Right Face"};

constexpr EffectValue P(float x, float y) { return EffectValue::Point(x, y); }
constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Center, Width, Height, Block Size.
constexpr EffectValue s_llPresetData[] = {
    P(0.244186f, 0.395349f), F(0.345f), F(0.53f), F(0.505f),
    P(0.488372f, 0.465116f), F(1.0f),   F(1.0f),  F(1.0f),
    P(0.511628f, 0.44186f),  F(1.0f),   F(1.0f),  F(0.0f),
    P(0.511628f, 0.465116f), F(0.0f),   F(0.0f),  F(0.0001f),
    P(0.767442f, 0.348837f), F(0.365f), F(0.53f), F(0.505f),
};

char const* const s_szToolTips[] = {
    "Positions pixelator oval over object to hide",
    "Sets width of oval",
    "Sets height of oval",
    "Sets size of image blocks",
};

constexpr EffectParamDesc s_Params[] = {
    PointParam("Center", 0.511628f, 0.465116f, 0, 0),
    FloatParam("Width", 0.41f, 0.0f, 100.0f, 0, 90),
    FloatParam("Height", 0.615f, 0.0f, 100.0f, 66, 90, 198, 30, 0),
    FloatParam("Block Size", 0.505f, 0.0f, 100.0f, 132, 90, 198, 30, 0),
};

// Programs of a GL render: the reductions, then the composite.
enum Program : unsigned { kReduction, kComposite };
const EffectShaderPair s_Shaders[] = {
    {&ssVertexDefault, &ssFragmentPixelatorReduction},
    {&ssVertexBiTexture, &ssFragmentPixelator},
};
const EffectShaderPair s_CapsShaders[] = {{&ssVertexBiTexture, &ssFragmentPixelator}};

const EffectDescription s_Description =
    WithCapsShaders(DescribeEffect<CFacePixelator::kParamCount>("Face Blocks", 0x3C1, s_Params, s_szPresetNames,
                                                                s_llPresetData, s_szToolTips, s_Shaders, 1),
                    s_CapsShaders);

// The ellipse and the block shape of a render over a work area of w x h.
struct Geometry {
    Geometry(EffectParams const& p, RenderInfo const& info, int w, int h, bool flipped)
    {
        float x = p.PointX(CFacePixelator::kCenter), y = p.PointY(CFacePixelator::kCenter);
        // The centre's y counts from the top of the picture.
        if (!flipped)
            y = 1.0f - y;
        auto hold = [](float c) { return c < 0.0f ? 0.0f : (c > 1.0f ? 0.98f : c * 0.98f); };
        x = hold(x);
        y = hold(y);
        cx = static_cast<int>((x + 0.01) * w);
        cy = static_cast<int>((y + 0.01) * h);
        rx = static_cast<int>(w * (1.3 * p.Float(CFacePixelator::kWidth)) * 0.5);
        ry = static_cast<int>((1.3 * p.Float(CFacePixelator::kHeight)) * h * 0.5);
        aspect = AspectHelper(&info, false).m_fAspect;
        field = EffectCommon::IsSingleField(info) ? 2.0f : 1.0f;
        blockSize = p.Float(CFacePixelator::kBlockSize);
    }
    int cx, cy, rx, ry;
    float aspect;  // a
    float field;   // F
    float blockSize;
};

// The blocks [firstColumn, endColumn) x [firstRow, endRow) of a grid.
struct BlockRange {
    int firstColumn, endColumn, firstRow, endRow;
    bool Empty() const { return firstColumn >= endColumn || firstRow >= endRow; }
};

// The blocks that meet the box (cx - rx, cy - ry) - (cx + rx, cy + ry), on a
// grid of bw x bh blocks from the origin of a w x h frame.
BlockRange BlocksAround(int w, int h, int bw, int bh, int cx, int cy, int rx, int ry)
{
    const int columns = (w + bw - 1) / bw, rows = (h + bh - 1) / bh;
    BlockRange r;
    r.firstColumn = std::max(cx - rx, 0) / bw;
    r.endColumn = std::min(columns, (cx - rx < w ? (cx + rx) / bw : w / bw) + 1);
    r.firstRow = std::max(cy - ry, 0) / bh;
    r.endRow = std::min(rows, (cy - ry < h ? (cy + ry) / bh : h / bh) + 1);
    return r;
}

// Block height and width of Pixelate.
int BlockHeight(int sourceHeight, float blockHalf, float scaleY)
{
    return std::max(1, static_cast<int>(sourceHeight * blockHalf * 0.3f * scaleY));
}

int BlockWidth(int blockHeight, float aspectX) { return std::max(1, static_cast<int>(blockHeight * aspectX)); }

// Each block's colour channels replaced by their mean over the block: columns
// beyond the frame do not count, rows beyond it repeat its last row. Reads
// and writes stay inside both frames; a block's pixels are written whole
// (their alpha is left 0: the mosaic's alpha is the mask, set afterwards).
// Bands of block rows run in parallel. The sums run down the columns first,
// every sample of a row at once, then along each block's columns.
template <class Pixel>
bool PixelateBlocks(CFrame* src, CFrame* dst, BlockRange r, int bw, int bh)
{
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    if (w < 1 || h < 1 || r.Empty())
        return true;
    using Sample = decltype(Pixel::red);
    constexpr bool kBytes = std::is_same<Sample, unsigned char>::value;
    // 8-bit: integer sums (a column of a block in 32 bits, a block in 64);
    // float: float sums.
    using ColumnSum = typename std::conditional<kBytes, std::uint32_t, float>::type;
    using Sum = typename std::conditional<kBytes, std::uint64_t, float>::type;
    constexpr int kRed = static_cast<int>(offsetof(Pixel, red) / sizeof(Sample));
    constexpr int kGreen = static_cast<int>(offsetof(Pixel, green) / sizeof(Sample));
    constexpr int kBlue = static_cast<int>(offsetof(Pixel, blue) / sizeof(Sample));
    const int xBegin = r.firstColumn * bw, xEnd = std::min(r.endColumn * bw, w);
    const std::size_t samples = static_cast<std::size_t>(xEnd - xBegin) * 4;
    return ipp_standin::ParallelBands(r.endRow - r.firstRow, 1, [&](int begin, int end) {
        std::vector<ColumnSum> columns(samples);
        for (int j = r.firstRow + begin; j < r.firstRow + end; ++j) {
            std::fill(columns.begin(), columns.end(), ColumnSum(0));
            const int y0 = j * bh;
            ColumnSum* sum = columns.data();
            for (int y = y0; y < y0 + bh; ++y) {
                Sample const* row = reinterpret_cast<Sample const*>(Processors::Row<Pixel>(src, std::min(y, h - 1)) + xBegin);
                for (std::size_t k = 0; k < samples; ++k)
                    sum[k] += row[k];
            }
            for (int x0 = xBegin; x0 < xEnd; x0 += bw) {
                const int xe = std::min(x0 + bw, w);
                Sum red = 0, green = 0, blue = 0;
                for (int x = x0; x < xe; ++x) {
                    ColumnSum const* c = sum + static_cast<std::size_t>(x - xBegin) * 4;
                    red += c[kRed];
                    green += c[kGreen];
                    blue += c[kBlue];
                }
                const Sum count = static_cast<Sum>(static_cast<std::uint64_t>(xe - x0) * static_cast<std::uint64_t>(bh));
                Pixel mean{};
                if constexpr (kBytes) {
                    mean.red = static_cast<Sample>(red / count);
                    mean.green = static_cast<Sample>(green / count);
                    mean.blue = static_cast<Sample>(blue / count);
                } else {
                    mean.red = std::min(1.0f, red / count);
                    mean.green = std::min(1.0f, green / count);
                    mean.blue = std::min(1.0f, blue / count);
                }
                for (int y = y0, ye = std::min(y0 + bh, h); y < ye; ++y) {
                    Pixel* row = Processors::Row<Pixel>(dst, y);
                    std::fill(row + x0, row + xe, mean);
                }
            }
        }
    });
}

}  // namespace

EffectDescription const& CFacePixelator::Description() { return s_Description; }

bool CFacePixelator::ProcessCPU(EffectCPUArgs& a)
{
    const int w = std::min(a.src->m_nWidth, a.dst->m_nWidth), h = std::min(a.src->m_nHeight, a.dst->m_nHeight);
    const Geometry g(a.params, a.info, w, h, a.src->m_bFlipped);
    const bool isFloat = Processors::Layout(a.src) == Processors::LayoutClass::Float4;

    // The ellipse as a mask: 255 (1.0) inside and on it, 0 outside.
    CFrame mask;
    if (!mask.Init(w, h, isFloat ? 4 : 1, a.allocator, isFloat ? PixelFormatGray32F : PixelFormatGray8,
                   a.src->m_bFlipped)
        || !mask.m_pBuffer) {
        EffectCommon::CopySource(a.src, a.dst);
        return true;
    }
    Processors::CSetColor().Process(&mask, 0);
    Ellipse(&mask, g.cx, g.cy, g.rx, g.ry);
    FloodFillC1(&mask, g.cx, g.cy, 255, a.allocator);

    // The soft edge. (The float mask is blurred as the one channel it is:
    // the same values as channel 0 of a four-channel blur.)
    const int b = static_cast<int>(h * 0.14);
    if (b != 0)
        Processors::CBlur().Process(&mask, &mask, static_cast<float>(b), static_cast<float>(b), a.allocator, false);

    // The mosaic of the blocks that meet the ellipse's box grown by b. Only
    // those blocks differ from the source, and the mask is 0 outside them,
    // so the destination is the source everywhere else.
    const float blockHalf = 0.5f * g.blockSize, aspectX = g.field * g.aspect;
    const int bh = BlockHeight(a.src->m_nHeight, blockHalf, 1.0f), bw = BlockWidth(bh, aspectX);
    const BlockRange range = BlocksAround(w, h, bw, bh, g.cx, g.cy, g.rx + b, g.ry + b);
    CFrame mosaic;
    if (!mosaic.Init(w, h, a.src->m_nDepth, a.allocator, a.src->m_pfPixelFormat, a.src->m_bFlipped)
        || !mosaic.m_pBuffer) {
        EffectCommon::CopySource(a.src, a.dst);
        return true;
    }
    Pixelate(a.src, &mosaic, blockHalf, aspectX, 1.0f, g.cx, g.cy, g.rx + b, g.ry + b, a.allocator);
    if (!EffectCommon::CopySource(a.src, a.dst) || range.Empty())
        return true;

    // Over the blocks, band by band: the mask becomes the mosaic's alpha, the
    // mosaic goes over the destination with its alpha set to opaque, and the
    // destination takes the source's alpha back (kept aside first when the
    // source is the destination).
    const int x0 = range.firstColumn * bw, x1 = std::min(range.endColumn * bw, w);
    const int y0 = range.firstRow * bh, y1 = std::min(range.endRow * bh, h);
    const int c = Processors::AlphaIndex(a.src->m_pfPixelFormat);
    const bool inPlace = a.src->m_pBuffer == a.dst->m_pBuffer;
    CFrame keptAlpha;
    if (inPlace
        && (!keptAlpha.Init(x1 - x0, y1 - y0, isFloat ? 4 : 1, a.allocator,
                            isFloat ? PixelFormatGray32F : PixelFormatGray8, false)
            || !keptAlpha.m_pBuffer))
        return true;
    EffectCommon::ForBands(y1 - y0, x1 - x0, [&](int begin, int end) {
        CFrame m, p, s, d, k;
        m.Init(&mask, x0, y0 + begin, x1 - x0, end - begin, mask.m_bFlipped);
        p.Init(&mosaic, x0, y0 + begin, x1 - x0, end - begin, mosaic.m_bFlipped);
        s.Init(a.src, x0, y0 + begin, x1 - x0, end - begin, a.src->m_bFlipped);
        d.Init(a.dst, x0, y0 + begin, x1 - x0, end - begin, a.dst->m_bFlipped);
        if (inPlace) {
            k.Init(&keptAlpha, 0, begin, x1 - x0, end - begin, false);
            Processors::CCopyPlane().Process(&s, &k, c, 0);
        }
        Processors::CCopyPlane().Process(&m, &p, 0, c);
        Processors::CSetChannelColor().Process(&d, static_cast<unsigned>(c), 255);
        Processors::CAlphaBlend().Process(&p, &d, &d, false);
        if (inPlace)
            Processors::CCopyPlane().Process(&k, &d, 0, c);
        else
            Processors::CCopyPlane().Process(&s, &d, c, c);
    });
    return true;
}

bool CFacePixelator::PutPixel_8u_C1(CFrame* mask, int x, int y)
{
    if (!mask || !mask->m_pBuffer || x < 0 || y < 0 || x >= mask->m_nWidth || y >= mask->m_nHeight)
        return false;
    Processors::Row<unsigned char>(mask, y)[x] = 255;
    return true;
}

bool CFacePixelator::PutPixel_32f_C1(CFrame* mask, int x, int y)
{
    if (!mask || !mask->m_pBuffer || x < 0 || y < 0 || x >= mask->m_nWidth || y >= mask->m_nHeight)
        return false;
    Processors::Row<float>(mask, y)[x] = 1.0f;
    return true;
}

void CFacePixelator::Ellipse(CFrame* mask, int cx, int cy, int rx, int ry)
{
    if (!mask)
        return;
    const bool isFloat = mask->m_pfPixelFormat == PixelFormatGray32F;
    auto put = [&](long long x, long long y) {
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            return;
        if (isFloat)
            PutPixel_32f_C1(mask, static_cast<int>(x), static_cast<int>(y));
        else
            PutPixel_8u_C1(mask, static_cast<int>(x), static_cast<int>(y));
    };
    // The midpoint outline in integers. 64 bits: 2 rx^2 ry passes 2^31 at
    // ordinary sizes (the largest ellipse on 1080 lines is 1248 x 702).
    const long long e = static_cast<long long>(rx) * rx;
    const long long f = 2 * e;
    long long g = f * ry;
    long long h = static_cast<long long>(ry) * ry;
    long long m = h + e / 4 - e * ry;
    const long long o = (e - h) * 3 / 2;
    const long long r = 3 * h;
    h = 2 * static_cast<long long>(ry) * ry;
    put(cx, static_cast<long long>(cy) - ry);
    put(cx, static_cast<long long>(cy) + ry);
    put(static_cast<long long>(cx) - rx, cy);
    put(static_cast<long long>(cx) + rx, cy);

    long long i = static_cast<long long>(cx) + 1, j = static_cast<long long>(cx) - 1, y = ry, s = 0, d = 0;
    for (; d < g; d += h) {
        const long long v = (m < 1 ? m : m + f - g) + r + d;
        if (m > 0)
            --y;
        put(i, cy + y);
        put(j, cy + y);
        put(i, cy - y);
        put(j, cy - y);
        if (m >= 1)
            g -= f;
        ++i;
        --j;
        m = v;
        ++s;
    }
    long long k = cy - y + 1, n = cy + y - 1;
    m += (o - g - d) / 2;
    for (long long step = y; step > 0; --step) {
        const bool t = m < 0;
        m = (t ? m + r + d : m) + 3 * e - g;
        s += t ? 1 : 0;
        put(cx + s, n);
        put(cx - s, n);
        put(cx + s, k);
        put(cx - s, k);
        --n;
        g -= f;
        ++k;
        if (t)
            d += h;
    }
}

void CFacePixelator::FloodFillC1(CFrame* mask, int x, int y, unsigned char value, MemoryAllocator* allocator)
{
    if (!mask || !mask->m_pBuffer || x < 0 || y < 0 || x >= mask->m_nWidth || y >= mask->m_nHeight)
        return;
    const IppiSize size{mask->m_nWidth, mask->m_nHeight};
    int bytes = 0;
    if (ippiFloodFillGetSize(size, &bytes) != ippStsNoErr)
        return;
    // The primitives' work buffer. Without an allocator of the host's own,
    // one of the engine's warm frame buffers: one allocated afresh at every
    // render faults its pages in every time.
    CFrame warm;
    struct Free {
        void operator()(Ipp8u* p) const { ippsFree(p); }
    };
    std::unique_ptr<Ipp8u, Free> owned;
    Ipp8u* buffer = nullptr;
    if (!(allocator && allocator->GetHostAllocator()) && warm.Init(bytes, 1, 1, nullptr, PixelFormatGray8, false))
        buffer = warm.m_pBuffer;
    else
        buffer = (owned = std::unique_ptr<Ipp8u, Free>(ippsMalloc_8u(bytes))).get();
    if (!buffer)
        return;
    if (mask->m_pfPixelFormat == PixelFormatGray8)
        ippiFloodFill_4Con_8u_C1IR(mask->m_pBuffer, mask->m_nByteSpan, size, {x, y}, value, nullptr, buffer);
    else if (mask->m_pfPixelFormat == PixelFormatGray32F)
        ippiFloodFill_4Con_32f_C1IR(reinterpret_cast<Ipp32f*>(mask->m_pBuffer), mask->m_nByteSpan, size, {x, y},
                                    value / 255.0f, nullptr, buffer);
}

bool CFacePixelator::Pixelate(CFrame* src, CFrame* dst, float blockHalf, float aspectX, float scaleY, int cx, int cy,
                              int rx, int ry, MemoryAllocator*)
{
    const int bh = BlockHeight(src->m_nHeight, blockHalf, scaleY), bw = BlockWidth(bh, aspectX);
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    const BlockRange r = BlocksAround(w, h, bw, bh, cx, cy, rx, ry);
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return PixelateBGRA8(src, dst, r.firstColumn, r.endColumn, r.firstRow, r.endRow, bw, bh);
    case PixelFormatARGB8:
        return PixelateARGB8(src, dst, r.firstColumn, r.endColumn, r.firstRow, r.endRow, bw, bh);
    case PixelFormatBGRA32F:
        return PixelateBGRA32(src, dst, r.firstColumn, r.endColumn, r.firstRow, r.endRow, bw, bh);
    case PixelFormatARGB32F:
        return PixelateARGB32(src, dst, r.firstColumn, r.endColumn, r.firstRow, r.endRow, bw, bh);
    default:
        return true;
    }
}

bool CFacePixelator::PixelateBGRA8(CFrame* src, CFrame* dst, int c0, int c1, int r0, int r1, int bw, int bh)
{
    return PixelateBlocks<VideoSample>(src, dst, BlockRange{c0, c1, r0, r1}, bw, bh);
}

bool CFacePixelator::PixelateARGB8(CFrame* src, CFrame* dst, int c0, int c1, int r0, int r1, int bw, int bh)
{
    return PixelateBlocks<VideoSampleSwapped>(src, dst, BlockRange{c0, c1, r0, r1}, bw, bh);
}

bool CFacePixelator::PixelateBGRA32(CFrame* src, CFrame* dst, int c0, int c1, int r0, int r1, int bw, int bh)
{
    return PixelateBlocks<VideoSampleFloat>(src, dst, BlockRange{c0, c1, r0, r1}, bw, bh);
}

bool CFacePixelator::PixelateARGB32(CFrame* src, CFrame* dst, int c0, int c1, int r0, int r1, int bw, int bh)
{
    return PixelateBlocks<VideoSampleSwappedFloat>(src, dst, BlockRange{c0, c1, r0, r1}, bw, bh);
}

bool CFacePixelator::ProcessGL(EffectGLArgs& a)
{
    const int w = std::min(a.src->nImageWidth, a.dst->nImageWidth), h = std::min(a.src->nImageHeight, a.dst->nImageHeight);
    const Geometry g(a.params, a.info, w, h, a.src->bFlipped);
    const float fa = g.field * g.aspect;
    const float srcW = static_cast<float>(a.src->nImageWidth), srcH = static_cast<float>(a.src->nImageHeight);
    const int r0 = std::max(2, static_cast<int>(g.blockSize * 0.5f * h * g.field * g.aspect * 0.3f));

    // Reductions by about 3 per pass, down to blocks of r0 x r0 / (F a)
    // pixels; each pass makes its output and returns the one before.
    Textures chain(*this);
    TextureParams* input = a.src;
    for (int r = r0; r > 1; r = (r + 2) / 3) {
        const int outW = static_cast<int>(std::max(static_cast<float>((input->nImageWidth + 2) / 3), srcW / r0));
        const int outH =
            static_cast<int>(std::max(static_cast<float>((input->nImageHeight + 2) / 3), srcH / (r0 / fa)));
        TextureParams* output = chain.Make(std::max(outW, 1), std::max(outH, 1), input->pfFormat);
        if (!output)
            return false;
        const bool whole = 3 * output->nImageWidth - input->nImageWidth < 3
                           && 3 * output->nImageHeight - input->nImageHeight < 3;
        if (input->pTexture)
            input->pTexture->SetFilter(whole ? GL_NEAREST : GL_LINEAR);
        if (!DrawPass(*a.programs[kReduction], *output, *input, [](GLShaderProgram&) {}))
            return false;
        if (input != a.src)
            chain.Free(input);
        input = output;
    }

    // The composite: blocks from the last reduction inside the ellipse, the
    // source outside it; hard block edges.
    a.src->pTexture->SetFilter(GL_NEAREST);
    input->pTexture->SetFilter(GL_NEAREST);
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[kComposite], target, *a.src, *input, [&](GLShaderProgram& p) {
        p.SetFloat2("Center", static_cast<float>(g.cx) / srcW, static_cast<float>(g.cy) / srcH);
        p.SetFloat2("Radius", static_cast<float>(g.rx) / srcW, static_cast<float>(g.ry) / srcH);
    });
    a.output = &target;
    return drawn;
}
