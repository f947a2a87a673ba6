#include "Effects/BorderCropKernels.h"

#include "Effects/BorderCropRows.h"
#include "Effects/EffectBase.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"
#include "Processors/Resize.h"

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

// The mask's full value: where it holds it, the blend over the scaled crop
// gives the Extend picture.
template <class S>
constexpr S Full()
{
    return std::is_same<S, float>::value ? S(1) : S(255);
}

// The mask's rows with its outermost ring repeated from inside (the plain
// steps' one-pixel border fill), each computed once for a run of alike rows.
template <class S>
class MaskRows {
public:
    explicit MaskRows(Processors::CBlurredRectangle const& mask)
        : m_mask(mask), m_row(static_cast<std::size_t>(mask.width()))
    {
    }
    const S* Row(int y)
    {
        const int at = Clamped(y, 1, m_mask.height() - 2), w = m_mask.width();
        if (m_at < 0 || !m_mask.SameRows(at, m_at)) {
            m_mask.Row(at, m_row.data());
            m_row[0] = m_row[1];
            m_row[static_cast<std::size_t>(w - 1)] = m_row[static_cast<std::size_t>(w - 2)];
            m_at = at;
            ++m_version;
        }
        return m_row.data();
    }
    // Changes whenever Row computes a new row.
    int Version() const { return m_version; }

private:
    Processors::CBlurredRectangle const& m_mask;
    std::vector<S> m_row;
    int m_at = -1;
    int m_version = 0;
};

// The Extend picture's image: the source's columns left..right and rows
// top..bottom (the left margin off both sides, the top one above and
// below); beyond them its edge pixels repeat.
struct Picture {
    int left, right, top, bottom;
};

Picture PictureOf(CFrame const* frame, tagRECT rect)
{
    return {rect.left, frame->m_nWidth - 1 - rect.left, rect.top, frame->m_nHeight - 1 - rect.top};
}

// body(y0, y1) for bands of rows; false when the bands could not run or a
// body threw (line buffers that could not be had).
template <class Body>
bool Bands(int rows, int width, Body&& body)
{
    std::atomic<bool> failed{false};
    const bool ran = EffectCommon::ForBands(rows, width, [&](int y0, int y1) {
        try {
            body(y0, y1);
        } catch (...) {
            failed.store(true);
        }
    });
    return ran && !failed.load();
}

template <class Pixel>
bool Streams(CFrame const* dst)
{
#if RB_HAVE_SSE2
    return std::is_same<decltype(Pixel::alpha), float>::value
           && ipp_standin::StreamDestination(static_cast<std::size_t>(dst->m_nByteSpan)
                                             * static_cast<std::size_t>(dst->m_nHeight));
#else
    (void)dst;
    return false;
#endif
}

// Where the mask is full and the Extend picture is the source itself, so
// that the blend leaves the source: of the runs of rows whose full samples
// share a stretch of columns, the largest such rectangle. Empty when there
// is none.
struct Interior {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    tagRECT Rect() const { return tagRECT{x0, y0, x1, y1}; }
};

template <class S>
Interior InteriorOf(Processors::CBlurredRectangle const& mask, Picture const& p)
{
    MaskRows<S> rows(mask);
    Interior best, run;
    int version = -1, a = 0, b = 0;
    for (int y = p.top; y <= p.bottom; ++y) {
        const S* m = rows.Row(y);
        if (rows.Version() != version) {
            // The first stretch of full samples inside the image's columns.
            version = rows.Version();
            a = p.left;
            while (a <= p.right && m[a] != Full<S>())
                ++a;
            b = a;
            while (b <= p.right && m[b] == Full<S>())
                ++b;
        }
        const int x0 = std::max(run.x0, a), x1 = std::min(run.x1, b);
        if (!run.Empty() && run.y1 == y && x0 < x1) {
            run.x0 = x0;
            run.x1 = x1;
            run.y1 = y + 1;
        } else {
            run = Interior{a, b, y, a < b ? y + 1 : y};
        }
        if (run.Area() > best.Area())
            best = run;
    }
    // The resize's parts around it start and end on its grid of columns.
    best.x0 = (best.x0 + 3) / 4 * 4;
    best.x1 = best.x1 / 4 * 4;
    return best;
}

// The resized crop in the parts of scaled around the interior (all of it
// when the interior is empty).
bool ResizeAround(CFrame* src, CFrame* scaled, tagRECT rect, Interior const& in)
{
    const int w = scaled->m_nWidth, h = scaled->m_nHeight;
    const tagRECT whole{0, 0, w, h};
    Processors::CResize resize;
    if (in.Empty())
        return resize.Process(src, scaled, rect, whole, 2, 0, 0, 0, 0);
    const tagRECT parts[] = {{0, 0, w, in.y0}, {0, in.y1, w, h}, {0, in.y0, in.x0, in.y1}, {in.x1, in.y0, w, in.y1}};
    for (tagRECT const& part : parts)
        if (part.left < part.right && part.top < part.bottom
            && !resize.ProcessPart(src, scaled, rect, whole, part, 2))
            return false;
    return true;
}

template <class Pixel>
bool OverlayRows(CFrame* src, CFrame* scaled, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    using S = decltype(Pixel::alpha);
    constexpr bool floats = std::is_same<S, float>::value;
    const int w = dst->m_nWidth, h = dst->m_nHeight;
    const Picture p = PictureOf(dst, rect);
    Interior in = InteriorOf<S>(mask, p);
    // In floats the blend leaves the source there only while the scaled crop
    // holds ordinary numbers (no NaN), which the interior's own samples,
    // checked on the way, vouch for when they hold every sample the scaled
    // crop's interior reads.
    if (floats && !in.Empty()) {
        const tagRECT reads = Processors::CResize::Reads(rect, tagRECT{0, 0, w, h}, in.Rect());
        if (reads.left < in.x0 || reads.top < in.y0 || reads.right > in.x1 || reads.bottom > in.y1)
            in = Interior{};
    }
    if (!ResizeAround(src, scaled, rect, in))
        return false;
    const bool stream = Streams<Pixel>(dst);
    std::atomic<bool> unusual{false};
    const auto row = [&](int y, int x0, int x1, Pixel* e, MaskRows<S>& rows) {
        BorderCropRows::Overlay(Processors::Row<const Pixel>(src, Clamped(y, p.top, p.bottom)), p.left, p.right,
                                rows.Row(y), Processors::Row<Pixel>(scaled, y), Processors::Row<const Pixel>(src, y), e,
                                Processors::Row<Pixel>(dst, y), x0, x1);
    };
    const bool blended = Bands(h, w, [&](int y0, int y1) {
        MaskRows<S> rows(mask);
        std::vector<Pixel> e(static_cast<std::size_t>(w));
        for (int y = y0; y < y1; ++y) {
            if (y < in.y0 || y >= in.y1 || in.Empty()) {
                row(y, 0, w, e.data(), rows);
                continue;
            }
            row(y, 0, in.x0, e.data(), rows);
            if (!BorderCropRows::Opaque(Processors::Row<const Pixel>(src, y) + in.x0, Processors::Row<Pixel>(dst, y) + in.x0,
                                        in.x1 - in.x0, stream))
                unusual.store(true);
            row(y, in.x1, w, e.data(), rows);
        }
    });
    if (!blended || !unusual.load())
        return blended;
    // Samples a resize may turn into a NaN: the interior blended as
    // everywhere else.
    return Processors::CResize().ProcessPart(src, scaled, rect, tagRECT{0, 0, w, h}, in.Rect(), 2)
           && Bands(in.y1 - in.y0, w, [&](int y0, int y1) {
                  MaskRows<S> rows(mask);
                  std::vector<Pixel> e(static_cast<std::size_t>(w));
                  for (int y = in.y0 + y0; y < in.y0 + y1; ++y)
                      row(y, in.x0, in.x1, e.data(), rows);
              });
}

template <class Pixel>
bool TransparentRows(CFrame* src, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask)
{
    using S = decltype(Pixel::alpha);
    const int w = dst->m_nWidth;
    const Picture p = PictureOf(dst, rect);
    const bool stream = Streams<Pixel>(dst);
    return Bands(dst->m_nHeight, w, [&](int y0, int y1) {
        MaskRows<S> rows(mask);
        for (int y = y0; y < y1; ++y) {
            const S* m = rows.Row(y);
            const Pixel* r = Processors::Row<const Pixel>(src, Clamped(y, p.top, p.bottom));
            const Pixel* s = Processors::Row<const Pixel>(src, y);
            Pixel* d = Processors::Row<Pixel>(dst, y);
            // The Extend picture: the image's edge pixels repeated outwards,
            // its alpha the source's times the mask.
            BorderCropRows::Transparent(r + p.left, true, s, m, d, p.left, stream);
            BorderCropRows::Transparent(r + p.left, false, s + p.left, m + p.left, d + p.left, p.right + 1 - p.left,
                                        stream);
            BorderCropRows::Transparent(r + p.right, true, s + p.right + 1, m + p.right + 1, d + p.right + 1,
                                        w - 1 - p.right, stream);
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
