#include "Processors/Blur.h"

#include "Platform/ipp/ippi_parallel.h"
#include "Processors/Channels.h"
#include "Processors/Convolution.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Processors {

namespace {

constexpr int kMaxTaps = 1000;

// Taps of a size argument: 0 for NaN and sizes below 1 (the blur copies),
// otherwise truncated and limited to 1000.
int TapsOf(float size)
{
    if (!(size >= 1.0f))
        return 0;
    if (size >= static_cast<float>(kMaxTaps))
        return kMaxTaps;
    return static_cast<int>(size);
}

struct Setup {
    int w = 0, h = 0;
    int nx = 0, ny = 0;
    LayoutClass layout = LayoutClass::None;
    int channels = 0;
    bool reverse = false;  // ARGB to BGRA or back: the blur works in dst's order
    int alphaSrc = 3, alphaDst = 3;
    int inset = 2;  // the outer rows and columns repeat the pixels this far inside
};

enum class Start { Run, Copied, Failed };

Start Prepare(CFrame* src, CFrame* dst, float sizeX, float sizeY, Setup* s)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return Start::Failed;
    s->nx = TapsOf(sizeX);
    s->ny = TapsOf(sizeY);
    if (s->nx == 0 || s->ny == 0) {
        CCopy().Process(src, dst);
        return Start::Copied;
    }
    if (src->m_nDepth != dst->m_nDepth)
        return Start::Failed;
    s->layout = Layout(src);
    if (s->layout == LayoutClass::None || Layout(dst) != s->layout)
        return Start::Failed;
    const CommonSize common = GetCommonSize({src, dst});
    if (common.Empty())
        return Start::Failed;
    s->w = common.width;
    s->h = common.height;
    s->channels = (s->layout == LayoutClass::Byte4 || s->layout == LayoutClass::Float4) ? 4 : 1;
    s->reverse = s->channels == 4 && IsAlphaFirst(src->m_pfPixelFormat) != IsAlphaFirst(dst->m_pfPixelFormat);
    s->alphaSrc = AlphaIndex(src->m_pfPixelFormat);
    s->alphaDst = AlphaIndex(dst->m_pfPixelFormat);
    // The border fill that moves the edge two pixels inside needs an image
    // of at least one pixel inside those two; smaller frames replicate
    // their own edge instead of reading what was never written.
    s->inset = (s->w < 5 || s->h < 5) ? 0 : 2;
    return Start::Run;
}

// Tent weights 1, 2, ..., half, ..., 2, 1 and their sum.
int TentKernel(int n, int* kernel)
{
    const int half = (n + 1) / 2;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        kernel[i] = i < half ? i + 1 : n - i;
        sum += kernel[i];
    }
    return sum;
}

// A tent of n taps is a box of m1 taps followed by a box of m2 taps.
struct Boxes {
    int m1, m2;
    explicit Boxes(int n) : m1((n + 1) / 2), m2(n + 1 - (n + 1) / 2) {}
};

// floor(sum / d) for the exact integer sums, as one multiplication: the
// reciprocal is raised by 2^-40 so that exact multiples never fall short,
// which keeps every quotient exact for sums below 2^31.
struct ByteDivider {
    double up;
    explicit ByteDivider(int d) : up(1.0 / d * (1.0 + 1.0 / 1099511627776.0)) {}
    unsigned char operator()(int sum) const { return static_cast<unsigned char>(static_cast<int>(sum * up)); }
};

template <class T>
using AccOf = typename std::conditional<std::is_same<T, unsigned char>::value, int, double>::type;

template <class T>
struct Store {
    ByteDivider bytes;
    double inv;
    explicit Store(int d) : bytes(d), inv(1.0 / d) {}
    T operator()(AccOf<T> sum) const
    {
        if constexpr (std::is_same<T, unsigned char>::value)
            return bytes(sum);
        else
            return static_cast<T>(sum * inv);
    }
};

// The inner loops of the vertical pass, built for AVX2 as well as for the
// baseline; integer sums are exact and the double sums see the same
// operations either way.
#define RB_CLONES __attribute__((target_clones("avx2", "default")))

// Stores the current row from s2, then moves the sums one row down.
RB_CLONES void ColumnStep(const unsigned char* r0, const unsigned char* r1, const unsigned char* r2,
                          const unsigned char* r3, int* s1, int* l1, int* s2, int len, double up, unsigned char* d)
{
    for (int i = 0; i < len; ++i) {
        d[i] = static_cast<unsigned char>(static_cast<int>(s2[i] * up));
        s1[i] += static_cast<int>(r0[i]) - static_cast<int>(r1[i]);
        s2[i] += s1[i] - l1[i];
        l1[i] += static_cast<int>(r2[i]) - static_cast<int>(r3[i]);
    }
}

RB_CLONES void ColumnStep(const float* r0, const float* r1, const float* r2, const float* r3, double* s1, double* l1,
                          double* s2, int len, double inv, float* d)
{
    for (int i = 0; i < len; ++i) {
        d[i] = static_cast<float>(s2[i] * inv);
        s1[i] += static_cast<double>(r0[i]) - static_cast<double>(r1[i]);
        s2[i] += s1[i] - l1[i];
        l1[i] += static_cast<double>(r2[i]) - static_cast<double>(r3[i]);
    }
}

RB_CLONES void StoreBytes(const int* s, int len, double up, unsigned char* d)
{
    for (int i = 0; i < len; ++i)
        d[i] = static_cast<unsigned char>(static_cast<int>(s[i] * up));
}

RB_CLONES void StoreFloats(const double* s, int len, double inv, float* d)
{
    for (int i = 0; i < len; ++i)
        d[i] = static_cast<float>(s[i] * inv);
}

#undef RB_CLONES

inline void StoreRow(const int* s, int len, Store<unsigned char> const& store, unsigned char* d)
{
    StoreBytes(s, len, store.bytes.up, d);
}

inline void StoreRow(const double* s, int len, Store<float> const& store, float* d)
{
    StoreFloats(s, len, store.inv, d);
}

inline double Scale(Store<unsigned char> const& store) { return store.bytes.up; }
inline double Scale(Store<float> const& store) { return store.inv; }

// Vertical pass over the element columns [e0, e1) of every row: V row y for
// y in [y0, y1] from source rows limited to [lo, hi].
template <class T>
void TentColumns(CFrame const* src, int e0, int e1, int n, int lo, int hi, int y0, int y1, CFrame* v,
                 Store<T> const& store)
{
    using A = AccOf<T>;
    const Boxes box(n);
    const int len = e1 - e0;
    const int base = y0 + n / 2 - n + 1;  // source row of window position 0
    auto row = [&](int t) { return Row<const T>(src, std::min(std::max(base + t, lo), hi)) + e0; };
    std::vector<A> s1(static_cast<std::size_t>(len)), l1(static_cast<std::size_t>(len)), s2(static_cast<std::size_t>(len));
    std::vector<A> b(static_cast<std::size_t>(len), A(0));
    // L1 = B1(m1 - 1); S2 = B1(m1 - 1) + ... + B1(n - 1); S1 = B1(n - 1).
    for (int t = 0; t < box.m1; ++t) {
        const T* r = row(t);
        for (int i = 0; i < len; ++i)
            b[i] += static_cast<A>(r[i]);
    }
    for (int i = 0; i < len; ++i) {
        l1[i] = b[i];
        s2[i] = b[i];
    }
    for (int u = box.m1; u < n; ++u) {
        const T* in = row(u);
        const T* out = row(u - box.m1);
        for (int i = 0; i < len; ++i) {
            b[i] += static_cast<A>(in[i]) - static_cast<A>(out[i]);
            s2[i] += b[i];
        }
    }
    for (int i = 0; i < len; ++i)
        s1[i] = b[i];
    for (int k = 0; y0 + k < y1; ++k)
        ColumnStep(row(k + n), row(k + n - box.m1), row(k + box.m1), row(k), s1.data(), l1.data(), s2.data(), len,
                   Scale(store), Row<T>(v, y0 + k) + e0);
    StoreRow(s2.data(), len, store, Row<T>(v, y1) + e0);
}

// Horizontal pass of one row: ext holds the row's samples (already limited
// to the edge columns) for window positions 0 .. w + n - 2, C channels
// interleaved; out receives w pixels.
template <class T, int C>
void TentRow(const AccOf<T>* ext, int w, int n, Store<T> const& store, T* out)
{
    using A = AccOf<T>;
    const Boxes box(n);
    A s1[C], l1[C], s2[C], b[C];
    for (int c = 0; c < C; ++c)
        b[c] = A(0);
    for (int t = 0; t < box.m1; ++t)
        for (int c = 0; c < C; ++c)
            b[c] += ext[t * C + c];
    for (int c = 0; c < C; ++c) {
        l1[c] = b[c];
        s2[c] = b[c];
    }
    for (int u = box.m1; u < n; ++u)
        for (int c = 0; c < C; ++c) {
            b[c] += ext[u * C + c] - ext[(u - box.m1) * C + c];
            s2[c] += b[c];
        }
    for (int c = 0; c < C; ++c)
        s1[c] = b[c];
    for (int x = 0;; ++x) {
        for (int c = 0; c < C; ++c)
            out[x * C + c] = store(s2[c]);
        if (x == w - 1)
            break;
        const A* in = ext + static_cast<std::ptrdiff_t>(x + n) * C;
        const A* gone = ext + static_cast<std::ptrdiff_t>(x + n - box.m1) * C;
        const A* lagIn = ext + static_cast<std::ptrdiff_t>(x + box.m1) * C;
        const A* lagOut = ext + static_cast<std::ptrdiff_t>(x) * C;
        for (int c = 0; c < C; ++c) {
            s1[c] += in[c] - gone[c];
            s2[c] += s1[c] - l1[c];
            l1[c] += lagIn[c] - lagOut[c];
        }
    }
}

// Float frames whose values running sums cannot carry exactly enough: a
// magnitude above 2^20, an infinity or a NaN (compared as bit patterns, so
// that the loop vectorises).
bool HasUnsafeFloats(CFrame const* src, int w, int h, int channels)
{
    const std::uint32_t limit = 0x49800000u;  // 2^20
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* r = Row<const std::uint32_t>(src, y);
        std::uint32_t worst = 0;
        for (int i = 0; i < w * channels; ++i)
            worst = std::max(worst, r[i] & 0x7FFFFFFFu);
        if (worst > limit)
            return true;
    }
    return false;
}

#if defined(__SSE2__)
// The horizontal pass for four byte channels: one SSE register per pixel.
void TentRowBytes4(const int* ext, int w, int n, double up, unsigned char* out)
{
    const Boxes box(n);
    auto at = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ext + static_cast<std::ptrdiff_t>(t) * 4)); };
    __m128i b = _mm_setzero_si128();
    for (int t = 0; t < box.m1; ++t)
        b = _mm_add_epi32(b, at(t));
    __m128i l1 = b, s2 = b;
    for (int u = box.m1; u < n; ++u) {
        b = _mm_add_epi32(b, _mm_sub_epi32(at(u), at(u - box.m1)));
        s2 = _mm_add_epi32(s2, b);
    }
    __m128i s1 = b;
    const __m128d scale = _mm_set1_pd(up);
    for (int x = 0;; ++x) {
        const __m128i lo = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(s2), scale));
        const __m128i hi = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(s2, 0x0E)), scale));
        const __m128i q = _mm_unpacklo_epi64(lo, hi);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        const int word = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, &word, 4);
        if (x == w - 1)
            break;
        s1 = _mm_add_epi32(s1, _mm_sub_epi32(at(x + n), at(x + n - box.m1)));
        s2 = _mm_add_epi32(s2, _mm_sub_epi32(s1, l1));
        l1 = _mm_add_epi32(l1, _mm_sub_epi32(at(x + box.m1), at(x)));
    }
}
#endif

template <class T, int C>
bool RunTent(CFrame* src, CFrame* dst, Setup const& s, MemoryAllocator* allocator, bool blurAlpha)
{
    using A = AccOf<T>;
    // The intermediate starts a few pixels into a wider buffer, so that its
    // rows do not share their low address bits with the source rows read in
    // the same step (stores and loads 4 KiB apart stall each other).
    constexpr int kSkew = 9;
    CFrame buffer, v;
    if (!buffer.Init(s.w + kSkew, s.h, src->m_nDepth, allocator, dst->m_pfPixelFormat, false)
        || !v.Init(&buffer, kSkew, 0, s.w, s.h, false))
        return false;
    std::array<int, kMaxTaps> kx, ky;
    const Store<T> storeY(TentKernel(s.ny, ky.data()));
    const Store<T> storeX(TentKernel(s.nx, kx.data()));
    const int lo = s.inset, hiY = s.h - 1 - s.inset, hiX = s.w - 1 - s.inset;

    // Vertical pass in strips of columns; only the rows the horizontal pass
    // reads (lo .. hiY) are computed.
    constexpr int kStrip = 256;
    const int elements = s.w * C;
    const int strips = (elements + kStrip - 1) / kStrip;
    bool ok = ipp_standin::ParallelBands(strips, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b)
            TentColumns<T>(src, b * kStrip, std::min(elements, (b + 1) * kStrip), s.ny, lo, hiY, lo, hiY, &v, storeY);
    });
    if (!ok)
        return false;

    const bool keepAlpha = !blurAlpha && C == 4;
    ok = ipp_standin::ParallelBands(s.h, ipp_standin::BandGrain(elements), [&](int y0, int y1) {
        std::vector<A> ext(static_cast<std::size_t>(s.w + s.nx - 1) * C);
        std::vector<T> out(static_cast<std::size_t>(s.w) * C);
        const int base = s.nx / 2 - s.nx + 1;
        for (int y = y0; y < y1; ++y) {
            const T* vr = Row<const T>(&v, std::min(std::max(y, lo), hiY));
            // Window positions whose column lies inside [lo, hiX] read
            // straight through; the others repeat the edge column.
            const int total = s.w + s.nx - 1;
            const int t0 = std::min(total, std::max(0, lo - base));
            const int t1 = std::max(t0, std::min(total, hiX - base + 1));
            A* e = ext.data();
            for (int t = 0; t < t0; ++t)
                for (int c = 0; c < C; ++c)
                    e[t * C + c] = static_cast<A>(vr[lo * C + c]);
            const T* mid = vr + static_cast<std::ptrdiff_t>(base + t0) * C;
            for (int i = 0; i < (t1 - t0) * C; ++i)
                e[t0 * C + i] = static_cast<A>(mid[i]);
            for (int t = t1; t < total; ++t)
                for (int c = 0; c < C; ++c)
                    e[t * C + c] = static_cast<A>(vr[hiX * C + c]);
            T* d = Row<T>(dst, y);
            const bool direct = !s.reverse && !keepAlpha;
            T* target = direct ? d : out.data();
#if defined(__SSE2__)
            if constexpr (std::is_same<T, unsigned char>::value && C == 4)
                TentRowBytes4(ext.data(), s.w, s.nx, storeX.bytes.up, target);
            else
#endif
                TentRow<T, C>(ext.data(), s.w, s.nx, storeX, target);
            if (direct)
                continue;
            const T* sr = Row<const T>(src, y);
            for (int x = 0; x < s.w; ++x) {
                T* dp = d + static_cast<std::ptrdiff_t>(x) * C;
                const T* op = out.data() + static_cast<std::ptrdiff_t>(x) * C;
                const T alpha = keepAlpha ? sr[x * C + s.alphaSrc] : T(0);
                for (int c = 0; c < C; ++c)
                    dp[c] = op[s.reverse ? C - 1 - c : c];
                if (keepAlpha)
                    dp[s.alphaDst] = alpha;
            }
        }
    });
    return ok;
}

}  // namespace

bool CBlur::Process(CFrame* src, CFrame* dst, float sizeX, float sizeY, MemoryAllocator* allocator, bool blurAlpha)
{
    Setup s;
    switch (Prepare(src, dst, sizeX, sizeY, &s)) {
    case Start::Copied: return true;
    case Start::Failed: return false;
    case Start::Run: break;
    }
    try {
        switch (s.layout) {
        case LayoutClass::Byte4: return RunTent<unsigned char, 4>(src, dst, s, allocator, blurAlpha);
        case LayoutClass::Byte1: return RunTent<unsigned char, 1>(src, dst, s, allocator, blurAlpha);
        case LayoutClass::Float4:
            if (HasUnsafeFloats(src, s.w, s.h, 4))
                return ProcessDirect(src, dst, sizeX, sizeY, allocator, blurAlpha);
            return RunTent<float, 4>(src, dst, s, allocator, blurAlpha);
        case LayoutClass::Float1:
            if (HasUnsafeFloats(src, s.w, s.h, 1))
                return ProcessDirect(src, dst, sizeX, sizeY, allocator, blurAlpha);
            return RunTent<float, 1>(src, dst, s, allocator, blurAlpha);
        default: return false;
        }
    } catch (...) {
        return false;  // line buffers that could not be allocated
    }
}

bool CBlur::ProcessDirect(CFrame* src, CFrame* dst, float sizeX, float sizeY, MemoryAllocator* allocator, bool blurAlpha)
{
    Setup s;
    switch (Prepare(src, dst, sizeX, sizeY, &s)) {
    case Start::Copied: return true;
    case Start::Failed: return false;
    case Start::Run: break;
    }
    const int hx = s.nx / 2, hy = s.ny / 2;
    // The source's alpha is kept aside first: in place, an alpha-first
    // layout's filters would overwrite it before it is restored.
    CFrame alpha;
    const bool keepAlpha = !blurAlpha && s.channels == 4;
    if (keepAlpha) {
        const bool isFloat = s.layout == LayoutClass::Float4;
        if (!alpha.Init(s.w, s.h, isFloat ? 4 : 1, allocator, isFloat ? PixelFormatGray32F : PixelFormatGray8, false)
            || !CCopyPlane().Process(src, &alpha, s.alphaSrc, 0))
            return false;
    }
    // The result goes to the common rectangle at dst's origin, whatever
    // room dst has around it.
    CFrame out;
    if (!out.Init(dst, 0, 0, s.w, s.h, dst->m_bFlipped))
        return false;
    // A frame under 5 pixels keeps its own edge (inset 0). Its scratch frames
    // then get one more row and column, so that an odd kernel's column pass,
    // whose region is one row short of the frame, still covers every row
    // the row pass reads.
    const int extra = s.inset == 0 ? 1 : 0;
    CFrame a, b;
    if (!a.Init(s.w + 2 * hx + extra, s.h + 2 * hy + extra, src->m_nDepth, allocator, dst->m_pfPixelFormat, false)
        || !b.Init(s.w + 2 * hx + extra, s.h + 2 * hy + extra, src->m_nDepth, allocator, dst->m_pfPixelFormat, false))
        return false;
    CFrame image, inner;
    if (s.inset == 0) {
        if (!image.Init(src, 0, 0, s.w, s.h, false) || !inner.Init(&b, hx, hy, s.w, s.h, false))
            return false;
        CFillBorder().Process(&image, &a, hx, hy);
        if (s.reverse)
            CChannelReverse().Process(&a, &a);
    } else {
        CCopy().Process(src, 0, 0, s.w, s.h, &a, hx, hy);
        if (s.reverse)
            CChannelReverse().Process(&a, &a);
        CFillBorder().Process(&a, &a, hx + s.inset, hy + s.inset);
    }

    std::array<int, kMaxTaps> kx, ky;
    std::array<float, kMaxTaps> fx, fy;
    const int dx = TentKernel(s.nx, kx.data());
    const int dy = TentKernel(s.ny, ky.data());
    const bool isFloat = s.layout == LayoutClass::Float4 || s.layout == LayoutClass::Float1;
    const void* kernelX = kx.data();
    const void* kernelY = ky.data();
    if (isFloat) {
        // Weight times 1/D in single precision; the float filters do not divide.
        const float ix = 1.0f / static_cast<float>(dx), iy = 1.0f / static_cast<float>(dy);
        for (int i = 0; i < s.nx; ++i)
            fx[i] = static_cast<float>(kx[i]) * ix;
        for (int i = 0; i < s.ny; ++i)
            fy[i] = static_cast<float>(ky[i]) * iy;
        kernelX = fx.data();
        kernelY = fy.data();
    }
    CFilterColumn().Process(&a, &b, kernelY, s.ny, hx, hy, dy, blurAlpha);
    if (s.inset == 0)
        CFillBorder().Process(&inner, &b, hx, hy);
    else
        CFillBorder().Process(&b, &b, hx + s.inset, hy + s.inset);
    if (!CFilterRow().Process(&b, &out, kernelX, s.nx, hx, hy, dx, blurAlpha))
        return false;
    if (keepAlpha)
        CCopyPlane().Process(&alpha, &out, 0, s.alphaDst);
    return true;
}

}  // namespace Processors
