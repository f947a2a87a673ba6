#include "Processors/Blur.h"

#include "Platform/ipp/ippcore.h"
#include "Processors/BlurFloatKernels.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Channels.h"
#include "Processors/Convolution.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace Processors {

namespace {

constexpr int kMaxTaps = CBlur::kMaxTaps;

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

// Whether the AVX2 kernels run: where the processor has them (within the
// kernel width limit), unless a test forces the plain loops.
bool UseAvx2()
{
#if RB_HAVE_SSE2
    return ipp_standin::HasAvx2() && !ippStandInPlainKernelsForced();
#else
    return false;
#endif
}

template <class T>
using AccOf = typename std::conditional<std::is_same<T, unsigned char>::value, int, double>::type;

// The divisor of a pass as the factor its sums are multiplied by. Bytes take
// floor(sum / d) as one multiplication and a truncation: the reciprocal is
// raised by 2^-40 so that exact multiples never fall short, which keeps
// every quotient exact for sums below 2^31. Floats take 1/d.
template <class T>
double ScaleOf(int d)
{
    if constexpr (std::is_same<T, unsigned char>::value)
        return 1.0 / d * (1.0 + 1.0 / 1099511627776.0);
    else
        return 1.0 / d;
}

inline unsigned char Quotient(int sum, double up) { return static_cast<unsigned char>(static_cast<int>(sum * up)); }
inline float Quotient(double sum, double inv) { return static_cast<float>(sum * inv); }

// Samples that running sums cannot carry exactly enough: a magnitude above
// 2^20, an infinity or a NaN. Bytes always can.
inline int Unsafe(float v) { return !(std::fabs(v) <= 1048576.0f); }
inline int Unsafe(unsigned char) { return 0; }

// ---- Vertical pass ----------------------------------------------------------
// Each strip of columns walks down the frame with its running sums in three
// rows of accumulators: s1 a box of m1 rows ending at the newest row, l1 the
// same box n - m1 rows behind, s2 the tent (the sum of the m2 boxes from l1
// to s1). The loops are written once and built twice, for AVX2 and for the
// baseline; the same operations run in the same order either way, so the
// double sums of float frames come out the same.

#define RB_INLINE inline __attribute__((always_inline))

// sum = m times row (m at most 500, so the double products of floats are exact).
template <class T, class A>
RB_INLINE int ScaleRowBody(const T* __restrict row, int m, A* __restrict sum, int len)
{
    int bad = 0;
    for (int i = 0; i < len; ++i) {
        sum[i] = static_cast<A>(m) * static_cast<A>(row[i]);
        bad |= Unsafe(row[i]);
    }
    return bad;
}

// The box moves one row down (`in` enters, `out` leaves) and is added to the tent.
template <class T, class A>
RB_INLINE int SlideRowBody(const T* __restrict in, const T* __restrict out, A* __restrict box, A* __restrict tent, int len)
{
    int bad = 0;
    for (int i = 0; i < len; ++i) {
        box[i] += static_cast<A>(in[i]) - static_cast<A>(out[i]);
        tent[i] += box[i];
        bad |= Unsafe(in[i]);
    }
    return bad;
}

// Stores the current row (s2 / D), then moves the sums one row down.
template <class T, class A>
RB_INLINE int StepRowBody(const T* __restrict in, const T* __restrict out, const T* __restrict lagIn,
                          const T* __restrict lagOut, A* __restrict s1, A* __restrict l1, A* __restrict s2, int len,
                          double scale, T* __restrict d)
{
    int bad = 0;
    for (int i = 0; i < len; ++i) {
        d[i] = Quotient(s2[i], scale);
        const A lead = s1[i] + (static_cast<A>(in[i]) - static_cast<A>(out[i]));
        s2[i] += lead - l1[i];
        s1[i] = lead;
        l1[i] += static_cast<A>(lagIn[i]) - static_cast<A>(lagOut[i]);
        bad |= Unsafe(in[i]);
    }
    return bad;
}

template <class T, class A>
RB_INLINE void StoreRowBody(const A* __restrict s2, int len, double scale, T* __restrict d)
{
    for (int i = 0; i < len; ++i)
        d[i] = Quotient(s2[i], scale);
}

// The rows of a block of steps: for each, the four source rows of
// StepRowBody and the V row it stores. A block of byte rows runs with its
// sums in registers (for float rows that measured slower: their longer
// strides defeat the hardware prefetch).
constexpr int kBlockRows = 32;
constexpr int kFloatBlockRows = 2;

template <class T>
struct RowBlock {
    int rows = 0;
    const T* in[kBlockRows];
    const T* out[kBlockRows];
    const T* lagIn[kBlockRows];
    const T* lagOut[kBlockRows];
    T* d[kBlockRows];
};

template <class T>
struct ColumnKernels {
    using A = AccOf<T>;
    int (*scale)(const T*, int, A*, int);
    int (*slide)(const T*, const T*, A*, A*, int);
    int (*step)(const T*, const T*, const T*, const T*, A*, A*, A*, int, double, T*);
    void (*store)(const A*, int, double, T*);
    // The steps of a whole block, or null (then step runs row by row).
    int (*block)(RowBlock<T> const&, A*, A*, A*, int, double);
};

#define RB_COLUMN_KERNELS(Name, Target, T, A, Block)                                                                       \
    Target int Name##Scale(const T* __restrict r, int m, A* __restrict s, int len) { return ScaleRowBody(r, m, s, len); } \
    Target int Name##Slide(const T* __restrict in, const T* __restrict out, A* __restrict b, A* __restrict s2,       \
                           int len)                                                                                   \
    {                                                                                                                 \
        return SlideRowBody(in, out, b, s2, len);                                                                     \
    }                                                                                                                 \
    Target int Name##Step(const T* __restrict in, const T* __restrict out, const T* __restrict lagIn,                \
                          const T* __restrict lagOut, A* __restrict s1, A* __restrict l1, A* __restrict s2, int len,  \
                          double scale, T* __restrict d)                                                              \
    {                                                                                                                 \
        return StepRowBody(in, out, lagIn, lagOut, s1, l1, s2, len, scale, d);                                        \
    }                                                                                                                 \
    Target void Name##Store(const A* __restrict s2, int len, double scale, T* __restrict d)                          \
    {                                                                                                                 \
        StoreRowBody(s2, len, scale, d);                                                                              \
    }                                                                                                                 \
    const ColumnKernels<T> Name{Name##Scale, Name##Slide, Name##Step, Name##Store, Block};

RB_COLUMN_KERNELS(kPlainBytes, , unsigned char, int, nullptr)
RB_COLUMN_KERNELS(kPlainFloats, , float, double, nullptr)

#if RB_HAVE_SSE2
// The steps of a block of byte rows with the sums in registers: each group
// of 16 columns takes its sums from memory once, runs down the block's rows
// and puts them back, instead of loading and storing all three rows of sums
// at every row. Columns past the last whole group take StepRowBody.
RB_TARGET_AVX2 inline __m256i BytesAt(const unsigned char* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

RB_TARGET_AVX2 inline __m128i BytesQuotients(__m256i s, __m256d scale)
{
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), scale));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), scale));
    return _mm_packs_epi32(lo, hi);
}

RB_TARGET_AVX2 int BlockBytesAvx2(RowBlock<unsigned char> const& b, int* s1, int* l1, int* s2, int len, double up)
{
    const __m256d scale = _mm256_set1_pd(up);
    int i = 0;
    for (; i + 16 <= len; i += 16) {
        __m256i a[2], c[2], t[2];
        for (int h = 0; h < 2; ++h) {
            a[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + i + 8 * h));
            c[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l1 + i + 8 * h));
            t[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2 + i + 8 * h));
        }
        for (int r = 0; r < b.rows; ++r) {
            const __m128i q = _mm_packus_epi16(BytesQuotients(t[0], scale), BytesQuotients(t[1], scale));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b.d[r] + i), q);
            for (int h = 0; h < 2; ++h) {
                const int o = i + 8 * h;
                const __m256i lead = _mm256_add_epi32(a[h], _mm256_sub_epi32(BytesAt(b.in[r] + o), BytesAt(b.out[r] + o)));
                t[h] = _mm256_add_epi32(t[h], _mm256_sub_epi32(lead, c[h]));
                a[h] = lead;
                c[h] = _mm256_add_epi32(c[h], _mm256_sub_epi32(BytesAt(b.lagIn[r] + o), BytesAt(b.lagOut[r] + o)));
            }
        }
        for (int h = 0; h < 2; ++h) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s1 + i + 8 * h), a[h]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(l1 + i + 8 * h), c[h]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s2 + i + 8 * h), t[h]);
        }
    }
    if (i < len)
        for (int r = 0; r < b.rows; ++r)
            StepRowBody(b.in[r] + i, b.out[r] + i, b.lagIn[r] + i, b.lagOut[r] + i, s1 + i, l1 + i, s2 + i, len - i, up,
                        b.d[r] + i);
    return 0;
}

RB_COLUMN_KERNELS(kAvx2Bytes, RB_TARGET_AVX2, unsigned char, int, BlockBytesAvx2)
// The steps of a block of float rows with the sums in registers, eight
// columns (two registers of doubles each for s1, l1 and s2) at a time, the
// operations of StepRowBody in its order. The block runs across the whole
// width, so that each row is read as one stream and the prefetchers keep up;
// it is short (kFloatBlockRows) so that the streams stay few.
RB_TARGET_AVX2 inline __m256d FloatsAt(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// Non-zero lanes where a sample is one running sums must not carry (as Unsafe).
RB_TARGET_AVX2 inline __m256 UnsafeFloats(const float* p)
{
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_loadu_ps(p));
    return _mm256_cmp_ps(magnitude, _mm256_set1_ps(1048576.0f), _CMP_NLE_UQ);
}

RB_TARGET_AVX2 int BlockFloatsAvx2(RowBlock<float> const& b, double* s1, double* l1, double* s2, int len, double inv)
{
    const __m256d scale = _mm256_set1_pd(inv);
    __m256 unsafe = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        __m256d a[2], c[2], t[2];
        for (int h = 0; h < 2; ++h) {
            a[h] = _mm256_loadu_pd(s1 + i + 4 * h);
            c[h] = _mm256_loadu_pd(l1 + i + 4 * h);
            t[h] = _mm256_loadu_pd(s2 + i + 4 * h);
        }
        for (int r = 0; r < b.rows; ++r) {
            const float* in = b.in[r] + i;
            const float* out = b.out[r] + i;
            const float* lagIn = b.lagIn[r] + i;
            const float* lagOut = b.lagOut[r] + i;
            float* d = b.d[r] + i;
            unsafe = _mm256_or_ps(unsafe, UnsafeFloats(in));
            for (int h = 0; h < 2; ++h) {
                _mm_storeu_ps(d + 4 * h, _mm256_cvtpd_ps(_mm256_mul_pd(t[h], scale)));
                const __m256d lead = _mm256_add_pd(a[h], _mm256_sub_pd(FloatsAt(in + 4 * h), FloatsAt(out + 4 * h)));
                t[h] = _mm256_add_pd(t[h], _mm256_sub_pd(lead, c[h]));
                a[h] = lead;
                c[h] = _mm256_add_pd(c[h], _mm256_sub_pd(FloatsAt(lagIn + 4 * h), FloatsAt(lagOut + 4 * h)));
            }
        }
        for (int h = 0; h < 2; ++h) {
            _mm256_storeu_pd(s1 + i + 4 * h, a[h]);
            _mm256_storeu_pd(l1 + i + 4 * h, c[h]);
            _mm256_storeu_pd(s2 + i + 4 * h, t[h]);
        }
    }
    int bad = _mm256_movemask_ps(unsafe) != 0 ? 1 : 0;
    if (i < len)
        for (int r = 0; r < b.rows; ++r)
            bad |= StepRowBody(b.in[r] + i, b.out[r] + i, b.lagIn[r] + i, b.lagOut[r] + i, s1 + i, l1 + i, s2 + i, len - i,
                               inv, b.d[r] + i);
    return bad;
}

RB_COLUMN_KERNELS(kAvx2Floats, RB_TARGET_AVX2, float, double, BlockFloatsAvx2)

// The same block sixteen columns at a time with AVX-512, the last few
// columns as above.
int BlockFloatsAvx512(RowBlock<float> const& b, double* s1, double* l1, double* s2, int len, double inv)
{
    bool unsafe = false;
    const int done = BlurFloatKernels::StepBlock(b.in, b.out, b.lagIn, b.lagOut, b.d, b.rows, s1, l1, s2, len, inv, &unsafe);
    int bad = unsafe ? 1 : 0;
    if (done < len)
        for (int r = 0; r < b.rows; ++r)
            bad |= kAvx2FloatsStep(b.in[r] + done, b.out[r] + done, b.lagIn[r] + done, b.lagOut[r] + done, s1 + done,
                                   l1 + done, s2 + done, len - done, inv, b.d[r] + done);
    return bad;
}

const ColumnKernels<float> kAvx512Floats{kAvx2FloatsScale, kAvx2FloatsSlide, kAvx2FloatsStep, kAvx2FloatsStore,
                                         BlockFloatsAvx512};
#endif

#undef RB_COLUMN_KERNELS

template <class T>
ColumnKernels<T> const& ColumnKernelsFor(bool avx2)
{
#if RB_HAVE_SSE2
    if (avx2) {
        if constexpr (std::is_same<T, unsigned char>::value)
            return kAvx2Bytes;
        else
            return BlurFloatKernels::Available() ? kAvx512Floats : kAvx2Floats;
    }
#endif
    if constexpr (std::is_same<T, unsigned char>::value)
        return kPlainBytes;
    else
        return kPlainFloats;
}

// The vertical pass over the element columns [e0, e1): V rows lo .. hi
// from source rows limited to [lo, hi]. The sums live in three rows of
// accumulators (s1 | l1 | s2, each e1 - e0 long).
template <class T>
struct ColumnStrip {
    using A = AccOf<T>;
    ColumnKernels<T> const* k;
    CFrame const* src;
    int e0, e1;
    int n, lo, hi;
    A* sums;

    int len() const { return e1 - e0; }
    // Source row of window position t for V row lo, limited to [lo, hi].
    const T* row(int t) const
    {
        const int base = lo + n / 2 - n + 1;
        return Row<const T>(src, std::min(std::max(base + t, lo), hi)) + e0;
    }

    // Non-zero when a sample read is one running sums must not carry (the
    // walk still completes).
    int Run(double scale, CFrame* v) const
    {
        const int bad = Start();
        return bad | Walk(scale, lo, hi + 1, [v](int y) { return Row<T>(v, y); });
    }

    // The sums for V row lo.
    int Start() const
    {
        const Boxes box(n);
        A* s1 = sums;
        A* l1 = s1 + len();
        A* s2 = l1 + len();
        // l1 = B(m1 - 1); s2 = B(m1 - 1) + ... + B(n - 1); s1 = B(n - 1).
        // Window positions 0 .. m1 - 1 all lie on or above row lo, so the
        // first box is m1 times that row.
        int bad = k->scale(row(0), box.m1, s1, len());
        std::copy(s1, s1 + len(), l1);
        std::copy(s1, s1 + len(), s2);
        for (int u = box.m1; u < n; ++u)
            bad |= k->slide(row(u), row(u - box.m1), s1, s2, len());
        return bad;
    }

    // V rows y0 .. y1 - 1 (within lo .. hi), from the sums for row y0, into
    // the rows dest(y) gives; the sums are left at row y1. A walk may be
    // taken in pieces: the sums carry each column's arithmetic on unchanged.
    template <class Dest>
    int Walk(double scale, int y0, int y1, Dest const& dest) const
    {
        const Boxes box(n);
        A* s1 = sums;
        A* l1 = s1 + len();
        A* s2 = l1 + len();
        int bad = 0;
        // Rows below hi store and then step; row hi only stores.
        const int last = std::min(y1, hi);
        if (k->block) {
            RowBlock<T> b;
            const int rows = std::is_same<T, float>::value ? kFloatBlockRows : kBlockRows;
            for (int y = y0; y < last; y += rows) {
                b.rows = std::min(rows, last - y);
                for (int r = 0; r < b.rows; ++r) {
                    const int i = y + r - lo;
                    b.in[r] = row(i + n);
                    b.out[r] = row(i + n - box.m1);
                    b.lagIn[r] = row(i + box.m1);
                    b.lagOut[r] = row(i);
                    b.d[r] = dest(y + r) + e0;
                }
                bad |= k->block(b, s1, l1, s2, len(), scale);
            }
        } else {
            for (int y = y0; y < last; ++y) {
                const int i = y - lo;
                bad |= k->step(row(i + n), row(i + n - box.m1), row(i + box.m1), row(i), s1, l1, s2, len(), scale,
                               dest(y) + e0);
            }
        }
        if (y1 > hi)
            k->store(s2, len(), scale, dest(hi) + e0);
        return bad;
    }
};

// ---- Horizontal pass --------------------------------------------------------
// A row of V is first copied into a line of window positions 0 .. w + n - 1
// (the row's own columns limited to [lo, hi], channels in the destination's
// order); the running sums then slide along that line. The line holds one
// position more than the windows read, so that the last update of a row
// stays inside it.

// Window positions [t0, t1) read columns lo .. hi straight through; those
// before repeat column lo, those after column hi.
struct Span {
    int t0, t1;
    Span(int lo, int hi, int base, int positions)
        : t0(std::min(positions, std::max(0, lo - base))), t1(std::max(t0, std::min(positions, hi - base + 1)))
    {
    }
};

template <class T, int C, class E>
void ExtendRow(const T* vr, int lo, int hi, int base, int positions, bool reverse, E* e)
{
    const Span span(lo, hi, base, positions);
    auto put = [&](int t, const T* p) {
        for (int c = 0; c < C; ++c)
            e[t * C + c] = static_cast<E>(p[reverse ? C - 1 - c : c]);
    };
    for (int t = 0; t < span.t0; ++t)
        put(t, vr + lo * C);
    for (int t = span.t0; t < span.t1; ++t)
        put(t, vr + static_cast<std::ptrdiff_t>(base + t) * C);
    for (int t = span.t1; t < positions; ++t)
        put(t, vr + hi * C);
}

// The running sums along one extended line of C interleaved channels; out
// receives w pixels.
template <class T, int C>
void TentRow(const AccOf<T>* ext, int w, int n, double scale, T* out)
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
    for (int x = 0; x < w; ++x) {
        for (int c = 0; c < C; ++c)
            out[x * C + c] = Quotient(s2[c], scale);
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

#if RB_HAVE_SSE2
// Position t of an extended pair of byte rows as eight 32-bit lanes.
RB_TARGET_AVX2 inline __m256i PairAt(const unsigned char* e, int t)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + static_cast<std::ptrdiff_t>(t) * 8)));
}

// Position t of an extended float row as four doubles.
RB_TARGET_AVX2 inline __m256d Float4At(const float* e, int t)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(e + static_cast<std::ptrdiff_t>(t) * 4));
}

// Two rows of four byte channels side by side: position t holds row a's
// pixel, then row b's (8 bytes), each pixel's bytes mirrored when `reverse`.
RB_TARGET_AVX2 void ExtendPairBytes4(const unsigned char* a, const unsigned char* b, int lo, int hi, int base,
                                     int positions, bool reverse, unsigned char* e)
{
    const Span span(lo, hi, base, positions);
    auto pixel = [&](const unsigned char* r, int col) {
        std::uint32_t p;
        std::memcpy(&p, r + static_cast<std::ptrdiff_t>(col) * 4, 4);
        return reverse ? __builtin_bswap32(p) : p;
    };
    auto put = [&](int t, std::uint32_t pa, std::uint32_t pb) {
        std::memcpy(e + static_cast<std::ptrdiff_t>(t) * 8, &pa, 4);
        std::memcpy(e + static_cast<std::ptrdiff_t>(t) * 8 + 4, &pb, 4);
    };
    const std::uint32_t la = pixel(a, lo), lb = pixel(b, lo), ra = pixel(a, hi), rb = pixel(b, hi);
    for (int t = 0; t < span.t0; ++t)
        put(t, la, lb);
    const __m128i mirror = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    int t = span.t0;
    for (; t + 4 <= span.t1; t += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + static_cast<std::ptrdiff_t>(base + t) * 4));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + static_cast<std::ptrdiff_t>(base + t) * 4));
        if (reverse) {
            va = _mm_shuffle_epi8(va, mirror);
            vb = _mm_shuffle_epi8(vb, mirror);
        }
        unsigned char* d = e + static_cast<std::ptrdiff_t>(t) * 8;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi32(va, vb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi32(va, vb));
    }
    for (; t < span.t1; ++t)
        put(t, pixel(a, base + t), pixel(b, base + t));
    for (t = span.t1; t < positions; ++t)
        put(t, ra, rb);
}

// The running sums of two rows of four byte channels at once: eight 32-bit
// lanes, row a's pixel in the low half. Quotients are taken four positions
// at a time, so that each row receives 16 bytes in one store.
RB_TARGET_AVX2 inline void AdvancePair(const unsigned char* e, int x, int n, int m1, __m256i& s1, __m256i& l1,
                                        __m256i& s2)
{
    s1 = _mm256_add_epi32(s1, _mm256_sub_epi32(PairAt(e, x + n), PairAt(e, x + n - m1)));
    s2 = _mm256_add_epi32(s2, _mm256_sub_epi32(s1, l1));
    l1 = _mm256_add_epi32(l1, _mm256_sub_epi32(PairAt(e, x + m1), PairAt(e, x)));
}

RB_TARGET_AVX2 void TentRowPairBytes4(const unsigned char* e, int w, int n, double up, unsigned char* outA,
                                      unsigned char* outB)
{
    const Boxes box(n);
    __m256i b = _mm256_setzero_si256();
    for (int t = 0; t < box.m1; ++t)
        b = _mm256_add_epi32(b, PairAt(e, t));
    __m256i l1 = b, s2 = b;
    for (int u = box.m1; u < n; ++u) {
        b = _mm256_add_epi32(b, _mm256_sub_epi32(PairAt(e, u), PairAt(e, u - box.m1)));
        s2 = _mm256_add_epi32(s2, b);
    }
    __m256i s1 = b;
    const __m256d scale = _mm256_set1_pd(up);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        __m128i q[4];
        for (int i = 0; i < 4; ++i) {
            q[i] = BytesQuotients(s2, scale);  // row a's four samples, then row b's, as 16-bit words
            AdvancePair(e, x + i, n, box.m1, s1, l1, s2);
        }
        // Words a0 b0 | a1 b1 and a2 b2 | a3 b3 become a0 a1 a2 a3 and b0 b1 b2 b3.
        const __m128i a01 = _mm_unpacklo_epi64(q[0], q[1]), b01 = _mm_unpackhi_epi64(q[0], q[1]);
        const __m128i a23 = _mm_unpacklo_epi64(q[2], q[3]), b23 = _mm_unpackhi_epi64(q[2], q[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + static_cast<std::ptrdiff_t>(x) * 4), _mm_packus_epi16(a01, a23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + static_cast<std::ptrdiff_t>(x) * 4), _mm_packus_epi16(b01, b23));
    }
    for (; x < w; ++x) {
        const __m128i words = BytesQuotients(s2, scale);
        const __m128i bytes = _mm_packus_epi16(words, words);
        const int pa = _mm_cvtsi128_si32(bytes), pb = _mm_extract_epi32(bytes, 1);
        std::memcpy(outA + static_cast<std::ptrdiff_t>(x) * 4, &pa, 4);
        std::memcpy(outB + static_cast<std::ptrdiff_t>(x) * 4, &pb, 4);
        AdvancePair(e, x, n, box.m1, s1, l1, s2);
    }
}

// One row of four float channels: the row's floats, each pixel mirrored
// when `reverse`.
RB_TARGET_AVX2 void ExtendFloat4(const float* r, int lo, int hi, int base, int positions, bool reverse, float* e)
{
    const Span span(lo, hi, base, positions);
    auto load = [&](int col) {
        const __m128 p = _mm_loadu_ps(r + static_cast<std::ptrdiff_t>(col) * 4);
        return reverse ? _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 1, 2, 3)) : p;
    };
    const __m128 left = load(lo), right = load(hi);
    for (int t = 0; t < span.t0; ++t)
        _mm_storeu_ps(e + static_cast<std::ptrdiff_t>(t) * 4, left);
    if (reverse) {
        for (int t = span.t0; t < span.t1; ++t)
            _mm_storeu_ps(e + static_cast<std::ptrdiff_t>(t) * 4, load(base + t));
    } else if (span.t1 > span.t0) {
        std::memcpy(e + static_cast<std::ptrdiff_t>(span.t0) * 4, r + static_cast<std::ptrdiff_t>(base + span.t0) * 4,
                    static_cast<std::size_t>(span.t1 - span.t0) * 4 * sizeof(float));
    }
    for (int t = span.t1; t < positions; ++t)
        _mm_storeu_ps(e + static_cast<std::ptrdiff_t>(t) * 4, right);
}

// The running sums of R rows of four float channels, one pixel per register
// and R independent chains interleaved; the operations of TentRow<float, 4>
// in the same order.
template <int R>
RB_TARGET_AVX2 void TentRowsFloat4(const float* const* e, int w, int n, double inv, float* const* out)
{
    const Boxes box(n);
    __m256d s1[R], l1[R], s2[R];
    for (int r = 0; r < R; ++r) {
        __m256d b = _mm256_setzero_pd();
        for (int t = 0; t < box.m1; ++t)
            b = _mm256_add_pd(b, Float4At(e[r], t));
        l1[r] = b;
        s2[r] = b;
        for (int u = box.m1; u < n; ++u) {
            b = _mm256_add_pd(b, _mm256_sub_pd(Float4At(e[r], u), Float4At(e[r], u - box.m1)));
            s2[r] = _mm256_add_pd(s2[r], b);
        }
        s1[r] = b;
    }
    const __m256d scale = _mm256_set1_pd(inv);
    // The rows' pointers held in locals: through the arrays, every store to
    // a row would make the compiler load them again.
    const float* line[R];
    float* to[R];
    for (int r = 0; r < R; ++r) {
        line[r] = e[r];
        to[r] = out[r];
    }
    for (int x = 0; x < w; ++x)
        for (int r = 0; r < R; ++r) {
            _mm_storeu_ps(to[r] + static_cast<std::ptrdiff_t>(x) * 4, _mm256_cvtpd_ps(_mm256_mul_pd(s2[r], scale)));
            s1[r] = _mm256_add_pd(s1[r], _mm256_sub_pd(Float4At(line[r], x + n), Float4At(line[r], x + n - box.m1)));
            s2[r] = _mm256_add_pd(s2[r], _mm256_sub_pd(s1[r], l1[r]));
            l1[r] = _mm256_add_pd(l1[r], _mm256_sub_pd(Float4At(line[r], x + box.m1), Float4At(line[r], x)));
        }
}
#endif

// How the horizontal pass reaches its rows.
template <class T>
struct RowPass {
    CFrame const* v;    // the vertical pass's result, from V row vFirst on
    CFrame* src;        // for the alpha that is kept
    CFrame* dst;
    bool keepAlpha;
    bool inPlace;       // src and dst are the same frame: the alpha must be read before the row is written
    bool avx2;
    double scale;
    int vFirst;
    CBlur::RowSink const* sink;  // rows go there instead of into dst
};

// Gives row y of dst its blurred pixels from `out`, then the source's alpha
// when it is kept. `out` may be dst's own row.
template <class T, int C>
void FinishRow(RowPass<T> const& p, Setup const& s, int y, const T* out)
{
    T* d = Row<T>(p.dst, y);
    const T* sr = Row<const T>(p.src, y);
    if (!p.keepAlpha) {
        if (out != d)
            std::memcpy(d, out, static_cast<std::size_t>(s.w) * C * sizeof(T));
        return;
    }
    for (int x = 0; x < s.w; ++x) {
        const T alpha = sr[x * C + s.alphaSrc];  // read first: in place it is the same pixel
        if (out != d)
            std::memcpy(d + x * C, out + x * C, C * sizeof(T));
        d[x * C + s.alphaDst] = alpha;
    }
}

// Row y of the result, done: into dst with the alpha kept, or to the sink
// (with the outer rows that repeat it).
template <class T, int C>
void Deliver(RowPass<T> const& p, Setup const& s, int y, const T* out)
{
    if (!p.sink) {
        FinishRow<T, C>(p, s, y, out);
        return;
    }
    CBlur::RowSink const& sink = *p.sink;
    sink(y, out);
    const int lo = s.inset, hi = s.h - 1 - s.inset;
    if (y == lo)
        for (int outer = 0; outer < lo; ++outer)
            sink(outer, out);
    if (y == hi)
        for (int outer = hi + 1; outer < s.h; ++outer)
            sink(outer, out);
}

// Bytes of a scratch block from the engine's pool of frame buffers: warm
// from render to render, so that a render faults in no fresh pages.
template <class V>
V* PooledBlock(CFrame& block, std::size_t count)
{
    const std::size_t bytes = std::max<std::size_t>(1, count * sizeof(V));
    if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())
        || !block.Init(static_cast<int>(bytes), 1, 1, nullptr, PixelFormatGray8, false))
        return nullptr;
    return reinterpret_cast<V*>(block.m_pBuffer);
}

// A band's line buffers, in one block from the pool, made once per blur and
// kept from block to block of rows: the horizontal pass allocates nothing.
template <class T>
struct Lines {
    CFrame block;
    T* out = nullptr;     // two rows of results
    T* spare = nullptr;   // the second row of an unpaired last row
    void* ext = nullptr;  // the window positions of one or two rows
    double* history = nullptr;

    // False when the block cannot be had.
    template <int C>
    bool Make(Setup const& s, bool avx2)
    {
        const std::size_t positions = static_cast<std::size_t>(s.w + s.nx);
        const std::size_t row = static_cast<std::size_t>(s.w) * C * sizeof(T);
        std::size_t ext = positions * C * sizeof(AccOf<T>), history = 0;
        if (avx2 && C == 4) {
            if (std::is_same<T, unsigned char>::value)
                ext = positions * 8;
            else if (BlurFloatKernels::Available())
                ext = positions * 8 * sizeof(double), history = BlurFloatKernels::kHistory * 8 * sizeof(double);
            else
                ext = positions * 8 * sizeof(float);
        }
        auto up = [](std::size_t n) { return (n + 63) / 64 * 64; };
        unsigned char* base = PooledBlock<unsigned char>(block, up(2 * row) + up(row) + up(ext) + up(history));
        if (!base)
            return false;
        out = reinterpret_cast<T*>(base);
        spare = reinterpret_cast<T*>(base + up(2 * row));
        this->ext = base + up(2 * row) + up(row);
        this->history = reinterpret_cast<double*>(base + up(2 * row) + up(row) + up(ext));
        return true;
    }
};

// The horizontal pass of V rows [y0, y1) into the same rows of dst.
template <class T, int C>
void TentRows(RowPass<T> const& p, Setup const& s, int y0, int y1, Lines<T>& lines)
{
    using A = AccOf<T>;
    const int lo = s.inset, hiX = s.w - 1 - s.inset;
    const int positions = s.w + s.nx;  // window positions 0 .. w + nx - 2, and one more
    const int base = s.nx / 2 - s.nx + 1;
    const std::size_t rowSamples = static_cast<std::size_t>(s.w) * C;
    // In place with the alpha kept, the result waits in `out` until the
    // source's alpha has been read, and rows for a sink wait there too;
    // otherwise it goes straight to dst.
    const bool viaOut = (p.inPlace && p.keepAlpha) || p.sink;
    T* const out = lines.out;
    auto target = [&](int y, int slot) { return viaOut ? out + slot * rowSamples : Row<T>(p.dst, y); };
    auto vRow = [&](int y) { return Row<const T>(p.v, y - p.vFirst); };
    int y = y0;
#if RB_HAVE_SSE2
    if (p.avx2) {
        if constexpr (std::is_same<T, unsigned char>::value && C == 4) {
            unsigned char* const ext = static_cast<unsigned char*>(lines.ext);
            T* const spare = lines.spare;
            for (; y < y1; y += 2) {
                const bool pair = y + 1 < y1;
                ExtendPairBytes4(vRow(y), vRow(pair ? y + 1 : y), lo, hiX, base, positions, s.reverse, ext);
                T* a = target(y, 0);
                T* b = pair ? target(y + 1, 1) : spare;
                TentRowPairBytes4(ext, s.w, s.nx, p.scale, a, b);
                Deliver<T, C>(p, s, y, a);
                if (pair)
                    Deliver<T, C>(p, s, y + 1, b);
            }
            return;
        }
        if constexpr (std::is_same<T, float>::value && C == 4) {
            if (BlurFloatKernels::Available()) {
                // Pairs of rows side by side as doubles, eight to a register.
                double* const ext = static_cast<double*>(lines.ext);
                double* const history = lines.history;
                T* const spare = lines.spare;
                const Span span(lo, hiX, base, positions);
                for (; y < y1; y += 2) {
                    const bool pair = y + 1 < y1;
                    BlurFloatKernels::ExtendPair(vRow(y), vRow(pair ? y + 1 : y), lo, hiX, base, positions, span.t0,
                                                 span.t1, s.reverse, ext);
                    T* a = target(y, 0);
                    T* b = pair ? target(y + 1, 1) : spare;
                    BlurFloatKernels::TentPair(ext, s.w, s.nx, p.scale, a, b, history);
                    Deliver<T, C>(p, s, y, a);
                    if (pair)
                        Deliver<T, C>(p, s, y + 1, b);
                }
                return;
            }
            float* const ext = static_cast<float*>(lines.ext);
            float* e[2] = {ext, ext + static_cast<std::size_t>(positions) * 4};
            for (; y < y1; y += 2) {
                const int rows = std::min(2, y1 - y);
                T* o[2];
                for (int r = 0; r < rows; ++r) {
                    ExtendFloat4(vRow(y + r), lo, hiX, base, positions, s.reverse, e[r]);
                    o[r] = target(y + r, r);
                }
                if (rows == 2)
                    TentRowsFloat4<2>(e, s.w, s.nx, p.scale, o);
                else
                    TentRowsFloat4<1>(e, s.w, s.nx, p.scale, o);
                for (int r = 0; r < rows; ++r)
                    Deliver<T, C>(p, s, y + r, o[r]);
            }
            return;
        }
    }
#endif
    A* const ext = static_cast<A*>(lines.ext);
    for (; y < y1; ++y) {
        ExtendRow<T, C>(vRow(y), lo, hiX, base, positions, s.reverse, ext);
        T* o = target(y, 0);
        TentRow<T, C>(ext, s.w, s.nx, p.scale, o);
        Deliver<T, C>(p, s, y, o);
    }
}

// Strips of element columns for the vertical pass: wide enough to read
// whole cache lines and keep their sums in the first-level cache, and at
// least as many as there are threads. Float strips whose blocks run with the
// sums in registers span the whole row instead, each row one stream. The
// result does not depend on them.
int StripWidth(int elements, int sampleBytes, int threads, bool wholeRows)
{
    const int maxBytes = wholeRows ? (1 << 30) : 2048, minBytes = wholeRows ? 4096 : 256;
    const int maxWidth = maxBytes / sampleBytes, minWidth = minBytes / sampleBytes;
    int strips = std::max((elements + maxWidth - 1) / maxWidth, std::min(threads, (elements + minWidth - 1) / minWidth));
    strips = std::max(1, strips);
    const int width = (elements + strips - 1) / strips;
    return (width + 15) / 16 * 16;
}

// Done; failed (false to the caller); or left to the plain twin.
enum class Outcome { Done, Failed, Plain };

// Where src and dst lie relative to each other.
enum class Sharing { Apart, Same, Overlap };

Sharing SharingOf(CFrame const* src, CFrame const* dst, int w, int h)
{
    auto end = [&](CFrame const* f) {
        return f->m_pBuffer + static_cast<std::ptrdiff_t>(h - 1) * f->m_nByteSpan + static_cast<std::ptrdiff_t>(w) * f->m_nDepth;
    };
    if (src->m_pBuffer == dst->m_pBuffer && src->m_nByteSpan == dst->m_nByteSpan)
        return Sharing::Same;
    const std::uintptr_t s0 = reinterpret_cast<std::uintptr_t>(src->m_pBuffer), s1 = reinterpret_cast<std::uintptr_t>(end(src));
    const std::uintptr_t d0 = reinterpret_cast<std::uintptr_t>(dst->m_pBuffer), d1 = reinterpret_cast<std::uintptr_t>(end(dst));
    return (s0 < d1 && d0 < s1) ? Sharing::Overlap : Sharing::Apart;
}

// V rows the apart form computes at a time: a ring of them holds the
// vertical pass's result until the horizontal pass has taken it, in cache.
constexpr int kRingRows = 32;

// Rows per band of a horizontal pass over `rows` rows: even (pairs of rows
// run together), and enough bands for every thread. Rows are independent,
// so the bands shape no result.
int PairGrain(int rows, int threads)
{
    const int perThread = (rows + threads - 1) / threads;
    return std::max(2, (perThread + 1) / 2 * 2);
}

template <class T, int C>
Outcome RunTent(CFrame* src, CFrame* dst, Setup const& s, MemoryAllocator* allocator, bool blurAlpha,
                CBlur::RowSink const* sink)
{
    using A = AccOf<T>;
    const Sharing sharing = sink ? Sharing::Apart : SharingOf(src, dst, s.w, s.h);
    if (sharing == Sharing::Overlap)
        return Outcome::Plain;  // only the plain twin, which copies the source first, is safe there
    std::array<int, kMaxTaps> taps;
    const double scaleY = ScaleOf<T>(TentKernel(s.ny, taps.data()));
    const double scaleX = ScaleOf<T>(TentKernel(s.nx, taps.data()));
    const int lo = s.inset, hiY = s.h - 1 - s.inset, hiX = s.w - 1 - s.inset;
    const bool avx2 = UseAvx2();

    // Only the rows and columns the horizontal pass reads (lo .. hi) are
    // computed: the vertical pass in strips of columns, the horizontal pass
    // in groups of rows (even, so that pairs of rows stay together). The
    // outer rows repeat them afterwards.
    const int threads = ipp_standin::ParallelThreads();
    const int e0 = lo * C, elements = (hiX + 1 - lo) * C;
    const int strip = StripWidth(elements, static_cast<int>(sizeof(T)), threads,
                                 std::is_same<T, float>::value && ColumnKernelsFor<T>(avx2).block != nullptr);
    const int strips = (elements + strip - 1) / strip;
    CFrame sumsBlock;
    A* const sums = PooledBlock<A>(sumsBlock, static_cast<std::size_t>(elements) * 3);
    if (!sums)
        return Outcome::Failed;
    std::vector<ColumnStrip<T>> columns;
    for (int b = 0; b < strips; ++b) {
        const int begin = e0 + b * strip, end = e0 + std::min(elements, (b + 1) * strip);
        columns.push_back(ColumnStrip<T>{&ColumnKernelsFor<T>(avx2), src, begin, end, s.ny, lo, hiY,
                                         sums + static_cast<std::size_t>(begin - e0) * 3});
    }
    std::atomic<int> bad{0};
    std::atomic<bool> failed{false};
    // One set of line buffers per band of rows (bands run at once).
    std::vector<std::unique_ptr<Lines<T>>> lines;  // frames of their own: never moved
    auto horizontal = [&](RowPass<T> const& pass, int y0, int y1) {
        const int grain = PairGrain(y1 - y0, threads);
        const int bands = (y1 - y0 + grain - 1) / grain;
        while (static_cast<int>(lines.size()) < bands) {
            lines.push_back(std::make_unique<Lines<T>>());
            if (!lines.back()->template Make<C>(s, avx2))
                return false;
        }
        return ipp_standin::ParallelBands(y1 - y0, grain, [&](int b0, int b1) {
            try {
                TentRows<T, C>(pass, s, y0 + b0, y0 + b1, *lines[static_cast<std::size_t>(b0 / grain)]);
            } catch (...) {
                failed.store(true);  // line buffers that could not be allocated
            }
        }) && !failed.load();
    };

    if (sharing == Sharing::Same || threads > 1) {
        // The whole vertical pass first, then the whole horizontal pass: on
        // several threads, two loops instead of two per block of rows. In
        // place every source row must stay until the last V row that reads
        // it, so V goes to a frame of its own, as it does for a sink; apart,
        // into dst. That frame starts a few pixels into a wider buffer, so
        // that its rows do not share their low address bits with the source
        // rows read in the same step (stores and loads 4 KiB apart stall
        // each other). A frame that turns out to need the plain twin then
        // still has every row of its source.
        constexpr int kSkew = 9;
        CFrame buffer, v;
        if (sharing == Sharing::Same || sink) {
            if (!buffer.Init(s.w + kSkew, s.h, src->m_nDepth, sink ? nullptr : allocator, src->m_pfPixelFormat, false)
                || !v.Init(&buffer, kSkew, 0, s.w, s.h, false))
                return Outcome::Failed;
        } else if (!v.Init(dst, 0, 0, s.w, s.h, false)) {
            return Outcome::Failed;
        }
        const bool ok = ipp_standin::ParallelBands(strips, 1, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                if (columns[static_cast<std::size_t>(b)].Run(scaleY, &v))
                    bad.store(1);
        });
        if (!ok)
            return Outcome::Failed;
        if (bad.load())
            return Outcome::Plain;
        const RowPass<T> pass{&v, src, dst, !blurAlpha && C == 4, sharing == Sharing::Same, avx2, scaleX, 0, sink};
        if (!horizontal(pass, lo, hiY + 1))
            return Outcome::Failed;
        if (sink)
            return Outcome::Done;  // the outer rows went with lo and hi
    } else {
        // Apart on one thread, a block of V rows at a time goes through a
        // ring that stays in cache, and the horizontal pass takes it from
        // there: the source is read and the result written once. The strips' sums carry on
        // from block to block, so every column's arithmetic is the whole
        // frame's walk. A sample the running sums cannot carry, found on
        // the way, leaves the rest to the plain twin (the source is intact).
        CFrame ring;
        const int ringRows = std::min(kRingRows, hiY + 1 - lo);
        if (!ring.Init(s.w, ringRows, src->m_nDepth, nullptr, src->m_pfPixelFormat, false))
            return Outcome::Failed;
        for (int y0 = lo; y0 <= hiY; y0 += ringRows) {
            const int y1 = std::min(hiY + 1, y0 + ringRows);
            const bool ok = ipp_standin::ParallelBands(strips, 1, [&](int b0, int b1) {
                for (int b = b0; b < b1; ++b) {
                    ColumnStrip<T> const& c = columns[static_cast<std::size_t>(b)];
                    int found = y0 == lo ? c.Start() : 0;
                    found |= c.Walk(scaleY, y0, y1, [&](int y) { return Row<T>(&ring, y - y0); });
                    if (found)
                        bad.store(1);
                }
            });
            if (!ok)
                return Outcome::Failed;
            if (bad.load())
                return Outcome::Plain;
            const RowPass<T> pass{&ring, src, dst, !blurAlpha && C == 4, false, avx2, scaleX, y0, sink};
            if (!horizontal(pass, y0, y1))
                return Outcome::Failed;

        }
        if (sink)
            return Outcome::Done;  // the outer rows went with lo and hi
    }
    const RowPass<T> pass{nullptr, src, dst, !blurAlpha && C == 4, sharing == Sharing::Same, avx2, scaleX, 0, nullptr};
    const std::size_t rowBytes = static_cast<std::size_t>(s.w) * C * sizeof(T);
    for (int y = 0; y < s.h; ++y) {
        if (y >= lo && y <= hiY)
            continue;
        const T* from = Row<const T>(dst, y < lo ? lo : hiY);
        if (pass.keepAlpha)
            FinishRow<T, C>(pass, s, y, from);
        else
            std::memcpy(Row<T>(dst, y), from, rowBytes);
    }
    return Outcome::Done;
}

template <class T, int C>
bool Blur(CBlur& blur, CFrame* src, CFrame* dst, Setup const& s, float sizeX, float sizeY, MemoryAllocator* allocator,
          bool blurAlpha)
{
    switch (RunTent<T, C>(src, dst, s, allocator, blurAlpha, nullptr)) {
    case Outcome::Done: return true;
    case Outcome::Failed: return false;
    case Outcome::Plain: break;
    }
    return blur.ProcessDirect(src, dst, sizeX, sizeY, allocator, blurAlpha);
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
        case LayoutClass::Byte4: return Blur<unsigned char, 4>(*this, src, dst, s, sizeX, sizeY, allocator, blurAlpha);
        case LayoutClass::Byte1: return Blur<unsigned char, 1>(*this, src, dst, s, sizeX, sizeY, allocator, blurAlpha);
        case LayoutClass::Float4: return Blur<float, 4>(*this, src, dst, s, sizeX, sizeY, allocator, blurAlpha);
        case LayoutClass::Float1: return Blur<float, 1>(*this, src, dst, s, sizeX, sizeY, allocator, blurAlpha);
        default: return false;
        }
    } catch (...) {
        return false;  // line buffers that could not be allocated
    }
}

bool CBlurredRectangle::Prepare(int width, int height, tagRECT rect, float sizeX, float sizeY)
{
    m_width = m_height = 0;
    if (width < 1 || height < 1 || rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height
        || rect.left >= rect.right || rect.top >= rect.bottom)
        return false;
    const int nx = TapsOf(sizeX), ny = TapsOf(sizeY);
    m_copied = nx == 0 || ny == 0;
    const auto inside = [](int v, int lo, int hi) { return v >= lo && v < hi ? 1 : 0; };
    m_columns.assign(static_cast<std::size_t>(width), 0);
    m_rowBytes.assign(static_cast<std::size_t>(height), 0);
    m_rowFloats.assign(static_cast<std::size_t>(height), 0.0f);
    if (m_copied) {
        for (int x = 0; x < width; ++x)
            m_columns[static_cast<std::size_t>(x)] = inside(x, rect.left, rect.right);
        for (int y = 0; y < height; ++y) {
            const int in = inside(y, rect.top, rect.bottom);
            m_rowBytes[static_cast<std::size_t>(y)] = 255 * in;
            m_rowFloats[static_cast<std::size_t>(y)] = static_cast<float>(in);
        }
    } else {
        // As Prepare and RunTent: the outer rows and columns repeat those
        // `inset` inside, beyond the edge the nearest repeats, and the
        // rows outside [lo, hiY] are copies of the nearest computed one.
        const int inset = (width < 5 || height < 5) ? 0 : 2;
        const int lo = inset, hiX = width - 1 - inset, hiY = height - 1 - inset;
        std::array<int, kMaxTaps> taps;
        const int dy = TentKernel(ny, taps.data());
        const int baseY = ny / 2 - ny + 1;
        const double upY = ScaleOf<unsigned char>(dy), invY = ScaleOf<float>(dy);
        for (int y = 0; y < height; ++y) {
            const int at = std::min(std::max(y, lo), hiY);
            int sum = 0;
            for (int k = 0; k < ny; ++k)
                sum += taps[static_cast<std::size_t>(k)]
                       * inside(std::min(std::max(at + baseY + k, lo), hiY), rect.top, rect.bottom);
            m_rowBytes[static_cast<std::size_t>(y)] = Quotient(255 * sum, upY);
            m_rowFloats[static_cast<std::size_t>(y)] = Quotient(static_cast<double>(sum), invY);
        }
        const int dx = TentKernel(nx, taps.data());
        const int baseX = nx / 2 - nx + 1;
        m_byteScale = ScaleOf<unsigned char>(dx);
        m_floatScale = ScaleOf<float>(dx);
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = 0; k < nx; ++k)
                sum += taps[static_cast<std::size_t>(k)]
                       * inside(std::min(std::max(x + baseX + k, lo), hiX), rect.left, rect.right);
            m_columns[static_cast<std::size_t>(x)] = sum;
        }
    }
    m_width = width;
    m_height = height;
    return true;
}

void CBlurredRectangle::Row(int y, unsigned char* out) const
{
    const int v = m_rowBytes[static_cast<std::size_t>(y)];
    if (m_copied) {
        for (int x = 0; x < m_width; ++x)
            out[x] = static_cast<unsigned char>(m_columns[static_cast<std::size_t>(x)] * v);
        return;
    }
    for (int x = 0; x < m_width; ++x)
        out[x] = Quotient(m_columns[static_cast<std::size_t>(x)] * v, m_byteScale);
}

void CBlurredRectangle::Row(int y, float* out) const
{
    const float v = m_rowFloats[static_cast<std::size_t>(y)];
    if (m_copied) {
        for (int x = 0; x < m_width; ++x)
            out[x] = m_columns[static_cast<std::size_t>(x)] ? v : 0.0f;
        return;
    }
    // The running sums hold column weights times v exactly (at most 2^19
    // times a float's 24 bits), whatever order they were added in.
    for (int x = 0; x < m_width; ++x)
        out[x] = Quotient(static_cast<double>(m_columns[static_cast<std::size_t>(x)]) * static_cast<double>(v), m_floatScale);
}

bool CBlurredRectangle::SameRows(int a, int b) const
{
    const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    return m_rowBytes[i] == m_rowBytes[j] && m_rowFloats[i] == m_rowFloats[j];
}

CBlur::Rows CBlur::ProcessRows(CFrame* src, float sizeX, float sizeY, RowSink const& sink)
{
    Setup s;
    s.layout = Layout(src);
    if (s.layout == LayoutClass::None || src->m_nWidth < 1 || src->m_nHeight < 1)
        return Rows::Failed;
    s.w = src->m_nWidth;
    s.h = src->m_nHeight;
    s.nx = TapsOf(sizeX);
    s.ny = TapsOf(sizeY);
    s.channels = (s.layout == LayoutClass::Byte4 || s.layout == LayoutClass::Float4) ? 4 : 1;
    s.alphaSrc = s.alphaDst = AlphaIndex(src->m_pfPixelFormat);
    s.inset = (s.w < 5 || s.h < 5) ? 0 : 2;
    try {
        if (s.nx == 0 || s.ny == 0) {
            // Process copies: the rows are the source's own.
            return ipp_standin::ParallelBands(s.h, ipp_standin::BandGrain(static_cast<long long>(s.w) * s.channels),
                                              [&](int y0, int y1) {
                                                  for (int y = y0; y < y1; ++y)
                                                      sink(y, src->m_pBuffer + static_cast<std::ptrdiff_t>(y) * src->m_nByteSpan);
                                              })
                       ? Rows::Done
                       : Rows::Failed;
        }
        Outcome outcome;
        switch (s.layout) {
        case LayoutClass::Byte4: outcome = RunTent<unsigned char, 4>(src, src, s, nullptr, true, &sink); break;
        case LayoutClass::Byte1: outcome = RunTent<unsigned char, 1>(src, src, s, nullptr, true, &sink); break;
        case LayoutClass::Float4: outcome = RunTent<float, 4>(src, src, s, nullptr, true, &sink); break;
        case LayoutClass::Float1: outcome = RunTent<float, 1>(src, src, s, nullptr, true, &sink); break;
        default: return Rows::Failed;
        }
        switch (outcome) {
        case Outcome::Done: return Rows::Done;
        case Outcome::Plain: return Rows::Declined;
        case Outcome::Failed: break;
        }
    } catch (...) {
        // line buffers that could not be allocated
    }
    return Rows::Failed;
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
