#include "Effects/BorderCropKernels.h"

#include "Effects/EffectBase.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace BorderCropKernels {

namespace {

template <class T>
T Clamped(T v, T lo, T hi)
{
    return std::min(std::max(v, lo), hi);
}

// Row y of the mask: the blurred rectangle with its outermost ring repeated
// from inside (the plain steps' one-pixel border fill).
template <class S>
void MaskRow(Processors::CBlurredRectangle const& mask, int y, S* out)
{
    const int w = mask.width();
    mask.Row(Clamped(y, 1, mask.height() - 2), out);
    out[0] = out[1];
    out[w - 1] = out[w - 2];
}

// body(maskRow, extended, y) for every row, in bands: the mask's row and
// the Extend picture's row in line buffers; false when the bands could not
// run or their line buffers could not be had.
template <class Pixel, class Body>
bool ForRows(CFrame* src, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask, Body&& body)
{
    using S = decltype(Pixel::alpha);
    const int w = dst->m_nWidth;
    // The Extend picture's image: the source less the left margin on both
    // sides and the top margin above and below.
    const int left = rect.left, right = w - 1 - rect.left, top = rect.top, bottom = dst->m_nHeight - 1 - rect.top;
    std::atomic<bool> failed{false};
    const bool ran = EffectCommon::ForBands(dst->m_nHeight, w, [&](int y0, int y1) {
        try {
            std::vector<S> m(static_cast<std::size_t>(w));
            std::vector<Pixel> e(static_cast<std::size_t>(w));
            for (int y = y0; y < y1; ++y) {
                MaskRow(mask, y, m.data());
                const Pixel* r = Processors::Row<const Pixel>(src, Clamped(y, top, bottom));
                std::fill(e.begin(), e.begin() + left, r[left]);
                std::copy(r + left, r + right + 1, e.begin() + left);
                std::fill(e.begin() + right + 1, e.end(), r[right]);
                body(m.data(), e.data(), y);
            }
        } catch (...) {
            failed.store(true);
        }
    });
    return ran && !failed.load();
}

inline float HeldToOne(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

template <class Pixel>
constexpr int AlphaOf()
{
    return std::is_same<Pixel, VideoSampleSwapped>::value || std::is_same<Pixel, VideoSampleSwappedFloat>::value ? 0 : 3;
}

// Over an opaque pixel: k = 255 (255 - a) / 255 = 255 - a, and (1 - a) 1.
template <class Pixel>
void OverOpaque(Pixel const& over, Pixel const& under, unsigned char a, Pixel& out)
{
    const unsigned k = 255u - a;
    out.red = static_cast<unsigned char>((a * over.red + k * under.red) / 255u);
    out.green = static_cast<unsigned char>((a * over.green + k * under.green) / 255u);
    out.blue = static_cast<unsigned char>((a * over.blue + k * under.blue) / 255u);
}

template <class Pixel>
void OverOpaque(Pixel const& over, Pixel const& under, float a, Pixel& out)
{
    // The scaled crop held to [0, 1] and made opaque (255 / 255).
    const float k = (1.0f - a) * (255u * Processors::kInv255);
    out.red = a * over.red + k * HeldToOne(under.red);
    out.green = a * over.green + k * HeldToOne(under.green);
    out.blue = a * over.blue + k * HeldToOne(under.blue);
}

template <class Pixel>
bool OverlayRows(CFrame* src, CFrame* scaled, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    using S = decltype(Pixel::alpha);
    constexpr int kAlpha = AlphaOf<Pixel>();
    const int w = dst->m_nWidth;
    return ForRows<Pixel>(src, dst, rect, mask, [&](const S* m, Pixel* e, int y) {
        const Pixel* s = Processors::Row<const Pixel>(src, y);
        Pixel* under = Processors::Row<Pixel>(scaled, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            // The blend of the image library itself, the very kernels the
            // plain steps run (so that even the NaN an infinity times zero
            // makes comes out the same): the mask as the Extend picture's
            // alpha, the scaled crop (a scratch frame of ours) held to
            // [0, 1] and made opaque.
            for (int i = 0; i < w; ++i) {
                e[i].alpha = m[i];
                if constexpr (std::is_same<S, unsigned char>::value) {
                    under[i].alpha = 255;
                } else {
                    under[i].red = HeldToOne(under[i].red);
                    under[i].green = HeldToOne(under[i].green);
                    under[i].blue = HeldToOne(under[i].blue);
                    under[i].alpha = 255u * Processors::kInv255;
                }
            }
            if constexpr (std::is_same<S, unsigned char>::value)
                x = ipp_standin::OverRow8uBest<kAlpha>(reinterpret_cast<const std::uint8_t*>(e),
                                                       reinterpret_cast<const std::uint8_t*>(under),
                                                       reinterpret_cast<std::uint8_t*>(d), w, false);
            else
                x = ipp_standin::OverRowFloatBest<kAlpha>(reinterpret_cast<const float*>(e),
                                                          reinterpret_cast<const float*>(under),
                                                          reinterpret_cast<float*>(d), w, false, false);
        }
#endif
        for (; x < w; ++x)
            OverOpaque(e[x], under[x], m[x], d[x]);
        for (x = 0; x < w; ++x)
            d[x].alpha = s[x].alpha;
    });
}

template <class Pixel>
bool TransparentRows(CFrame* src, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    using S = decltype(Pixel::alpha);
    const int w = dst->m_nWidth;
    return ForRows<Pixel>(src, dst, rect, mask, [&](const S* m, Pixel* e, int y) {
        const Pixel* s = Processors::Row<const Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        std::copy(e, e + w, d);
        // The source's alpha as a colour, the mask as its alpha, over opaque
        // black.
        for (int x = 0; x < w; ++x) {
            if constexpr (std::is_same<S, unsigned char>::value) {
                const unsigned a = m[x], k = 255u - a;
                d[x].alpha = static_cast<S>((a * s[x].alpha + k * 0u) / 255u);
            } else {
                const float a = m[x], k = (1.0f - a) * (255u * Processors::kInv255);
                d[x].alpha = a * s[x].alpha + k * (0u * Processors::kInv255);
            }
        }
    });
}

}  // namespace

bool Fits(CFrame const* src, CFrame const* dst, tagRECT rect)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    const Processors::LayoutClass layout = Processors::Layout(src);
    if ((layout != Processors::LayoutClass::Byte4 && layout != Processors::LayoutClass::Float4)
        || Processors::Layout(dst) != layout || src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    const int w = src->m_nWidth, h = src->m_nHeight;
    if (dst->m_nWidth != w || dst->m_nHeight != h || w < 3 || h < 3)
        return false;
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom || rect.right > w
        || rect.bottom > h)
        return false;
    if (w - 2 * rect.left < 1 || h - 2 * rect.top < 1)
        return false;
    return EffectCommon::FramesApart(src, dst);
}

bool PrepareMask(Processors::CBlurredRectangle& mask, int width, int height, tagRECT rect, float feather, bool field)
{
    return mask.Prepare(width, height, rect, (field ? 2.0f : 1.0f) * feather, feather);
}

bool Overlay(CFrame* src, CFrame* scaled, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    return Processors::DispatchPixelType(src->m_pfPixelFormat, [&](auto* pixel) {
        using Pixel = std::remove_pointer_t<decltype(pixel)>;
        if constexpr (std::is_class<Pixel>::value)
            return OverlayRows<Pixel>(src, scaled, dst, rect, mask);
        else
            return false;
    });
}

bool Transparent(CFrame* src, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    return Processors::DispatchPixelType(src->m_pfPixelFormat, [&](auto* pixel) {
        using Pixel = std::remove_pointer_t<decltype(pixel)>;
        if constexpr (std::is_class<Pixel>::value)
            return TransparentRows<Pixel>(src, dst, rect, mask);
        else
            return false;
    });
}

}  // namespace BorderCropKernels
