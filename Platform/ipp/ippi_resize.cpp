/*
 * Resizes 8-bit and float images of one or four channels, either through cv::resize or through a
 * separable filter built here. A public entry packs its arguments into a Request, Check validates
 * it and cuts the source ROI to the image, and Run picks the route. On the separable route
 * BuildAxis tabulates source indices and weights per axis, then Separable filters source rows into
 * a per-band cache and blends them vertically into the destination. Reference computes the same
 * sums pixel by pixel from the same tables. Two atomics are shared between calls: the planted
 * failures left and the last kernel width chosen.
 */
#include "Platform/ipp/ippi_resize.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_room.h"
#include "Platform/ipp/ippi_simd.h"

#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

using ipp_standin::RowAt;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Planted failures still to be handed out. Bands on several threads draw from it, hence the
// atomic.
std::atomic<int> g_failLineBuffers{0};

// A planted allocation failure, as the test control asked.
bool TakeLineBufferFailure()
{
    // A failed exchange reloads n, so the loop ends either by taking one failure or by seeing none
    // left. On success n keeps the value before the decrement, which is why n > 0 means this
    // caller took one. With a count of 1 and two bands, exactly one band gets true.
    int n = g_failLineBuffers.load();
    while (n > 0 && !g_failLineBuffers.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

// Returns 0 for modes without a separable kernel, IPPI_INTER_SUPER among them. The largest count,
// 6, fixes the sizes of w[6], rows[6] and cachedRow[7] elsewhere, so a longer kernel needs those
// arrays enlarged too.
int TapCount(int interpolation)
{
    switch (interpolation) {
    case IPPI_INTER_NN: return 1;
    case IPPI_INTER_LINEAR: return 2;
    case IPPI_INTER_CUBIC: return 4;
    case IPPI_INTER_LANCZOS: return 6;
    default: return 0;
    }
}

double Sinc(double x)
{
    // The limit at zero, where the quotient below would be 0/0.
    if (x == 0.0)
        return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

// Taps along one axis: for each written output position, T source indices
// (already limited to the ROI) and T weights.
struct Axis {
    int first = 0;  // first written output position (absolute)
    int end = 0;    // one past the last
    int taps = 0;
    // Both tables hold taps entries per output: those for position first + i start at i * taps.
    // The indices are absolute source columns or rows, not offsets from the ROI.
    std::vector<int> index;
    std::vector<float> weight;
};

// Weights of the kernel at source coordinate s; *base receives the index of
// the first tap.
void KernelWeights(int interpolation, double s, int* base, double* w)
{
    // The caller supplies room for six weights. *base may lie outside the ROI, even below zero,
    // because BuildAxis limits each tap afterwards.
    switch (interpolation) {
    case IPPI_INTER_NN:
        *base = static_cast<int>(std::floor(s + 0.5));
        // Nearest neighbour is a single tap of weight 1. Halves go to the higher index: s = 1.5
        // selects sample 2.
        w[0] = 1.0;
        return;
    case IPPI_INTER_LINEAR: {
        const double f = std::floor(s);
        const double t = s - f;
        *base = static_cast<int>(f);
        // The nearer sample gets the larger weight: s = 2.25 gives base 2 with weights 0.75 and
        // 0.25.
        w[0] = 1.0 - t;
        w[1] = t;
        return;
    }
    case IPPI_INTER_CUBIC: {
        // Lagrange through the samples at -1, 0, 1, 2.
        const double f = std::floor(s);
        const double t = s - f;
        *base = static_cast<int>(f) - 1;
        // The four weights add up to 1 for any t. Halfway, at t = 0.5, they are -0.0625, 0.5625,
        // 0.5625 and -0.0625; the negative outer taps can push a result outside the range of the
        // samples, so the byte paths must saturate.
        w[0] = -t * (t - 1.0) * (t - 2.0) / 6.0;
        w[1] = (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0;
        w[2] = -(t + 1.0) * t * (t - 2.0) / 2.0;
        w[3] = (t + 1.0) * t * (t - 1.0) / 6.0;
        return;
    }
    default: {  // Lanczos, 3 lobes: samples at -2 .. 3
        const double f = std::floor(s);
        const double t = s - f;
        *base = static_cast<int>(f) - 2;
        double sum = 0.0;
        for (int k = 0; k < 6; ++k) {
            // Distance from s to tap k, whose sample sits at floor(s) + k - 2. At t = 0 the last
            // tap is exactly 3 away and gets weight 0.
            const double x = t - (k - 2);
            w[k] = std::fabs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
            sum += w[k];
        }
        // The windowed sinc weights do not add up to exactly 1, so they are divided by their sum;
        // otherwise a flat area would change brightness with the phase t.
        for (int k = 0; k < 6; ++k)
            w[k] /= sum;
        return;
    }
    }
}

// Output positions whose centre maps inside [roiStart, roiStart + roiLen)
// and lie inside [dstStart, dstStart + dstLen).
bool BuildAxis(int interpolation, int roiStart, int roiLen, int dstStart, int dstLen, double factor, double shift,
               Axis* axis)
{
    // Output position d has its centre at d + 0.5, which maps to source (d + 0.5 - shift) /
    // factor. Solving for d gives these half-open bounds. With roiStart 0, roiLen 4, factor 2 and
    // shift 0, lo is ceil(-0.5) = 0 and hi is ceil(7.5) = 8, so positions 0 to 7 are written. The
    // bounds stay in double until they have been cut to the destination range, since a large
    // factor could exceed int.
    const double lo = std::ceil(factor * roiStart + shift - 0.5);
    const double hi = std::ceil(factor * (static_cast<double>(roiStart) + roiLen) + shift - 0.5);
    const double first = std::max(lo, static_cast<double>(dstStart));
    const double end = std::min(hi, static_cast<double>(dstStart) + dstLen);
    axis->taps = TapCount(interpolation);
    // An empty range is a success, not a failure: first equals end, the tables stay empty, and the
    // caller has nothing to write.
    if (!(first < end)) {
        axis->first = axis->end = 0;
        return true;
    }
    axis->first = static_cast<int>(first);
    axis->end = static_cast<int>(end);
    const int n = axis->end - axis->first;
    const int T = axis->taps;
    try {
        // The only step that can fail. The exception is turned into false here, which callers
        // report as ippStsNoMemErr.
        axis->index.resize(static_cast<std::size_t>(n) * T);
        axis->weight.resize(static_cast<std::size_t>(n) * T);
    } catch (...) {
        return false;
    }
    const int last = roiStart + roiLen - 1;
    for (int i = 0; i < n; ++i) {
        // Maps the output centre back to the source and subtracts 0.5, so that whole numbers are
        // sample indices. With factor 2 and no shift, position 0 gives s = -0.25: the linear
        // kernel then has base -1 and weights 0.25 and 0.75.
        const double s = (axis->first + i + 0.5 - shift) / factor - 0.5;
        int base = 0;
        double w[6];
        KernelWeights(interpolation, s, &base, w);
        for (int t = 0; t < T; ++t) {
            // Taps beyond the edge repeat the border sample of the ROI, not of the image, so
            // pixels outside the ROI are never read. In the example of s = -0.25, taps -1 and 0
            // both read sample 0. The weights stay as they are, so their sum is kept.
            axis->index[static_cast<std::size_t>(i) * T + t] = std::clamp(base + t, roiStart, last);
            axis->weight[static_cast<std::size_t>(i) * T + t] = static_cast<float>(w[t]);
        }
    }
    return true;
}

template <class T>
inline T FromAcc(float v)
{
    // Saturating before adding 0.5 keeps the truncating cast in range: 255.0 becomes 255.5 and
    // then 255, and 2.5 becomes 3. The SIMD byte loops follow this same order. Floats pass through
    // without a clamp.
    if constexpr (std::is_same<T, Ipp8u>::value) {
        v = std::min(std::max(v, 0.0f), 255.0f);
        return static_cast<T>(static_cast<int>(v + 0.5f));
    } else {
        return v;
    }
}

// The hot loops, compiled for AVX2 as well as for the baseline, and chosen
// for each resize as the other kernels are: AVX2 where the processor has it
// and the kernel width limit allows 256 bits (HasAvx2). None of them uses
// fused multiply-adds, so both builds and the pixel-by-pixel reference
// perform the same float operations in the same order.
#define RB_ROW_LOOP __attribute__((always_inline)) inline

RB_ROW_LOOP void BytesToFloatsLoop(const Ipp8u* s, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(s[i]);
}

void BytesToFloatsPlain(const Ipp8u* s, int n, float* out) { BytesToFloatsLoop(s, n, out); }
// The loop body is forced inline so that it is compiled under this function's avx2 target. As an
// ordinary call it would keep the baseline code. Call this one only after HasAvx2 has said yes.
__attribute__((target("avx2"))) void BytesToFloatsAvx2(const Ipp8u* s, int n, float* out)
{
    BytesToFloatsLoop(s, n, out);
}

// Horizontal pass over one row already in floats, four channels per pixel
// in one SSE register (each lane performs the reference's operations).
template <int TAPS>
void HorizontalC4Taps(const float* s, const int* idx, const float* wt, int outputs, float* out)
{
    // TAPS is a compile-time constant, so the compiler can unroll the inner loop. idx counts
    // pixels, hence the factor 4 to reach a pixel's first channel.
    for (int j = 0; j < outputs; ++j) {
        __m128 acc = _mm_setzero_ps();
        for (int t = 0; t < TAPS; ++t) {
            const __m128 p = _mm_loadu_ps(s + static_cast<std::ptrdiff_t>(idx[j * TAPS + t]) * 4);
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wt[j * TAPS + t]), p));
        }
        _mm_storeu_ps(out + static_cast<std::ptrdiff_t>(j) * 4, acc);
    }
}

void HorizontalC4(const float* s, const int* idx, const float* wt, int taps, int outputs, float* out)
{
    // taps comes from TapCount, so the default case stands for 6. A kernel with another length
    // needs its own case here.
    switch (taps) {
    case 1: HorizontalC4Taps<1>(s, idx, wt, outputs, out); break;
    case 2: HorizontalC4Taps<2>(s, idx, wt, outputs, out); break;
    case 4: HorizontalC4Taps<4>(s, idx, wt, outputs, out); break;
    default: HorizontalC4Taps<6>(s, idx, wt, outputs, out); break;
    }
}

RB_ROW_LOOP void HorizontalC1Loop(const float* s, const int* idx, const float* wt, int taps, int outputs, float* out)
{
    // With one channel the taps of an output are gathered one at a time from s. The sum starts at
    // zero and adds taps in order, exactly as Reference does; reordering it would change the float
    // rounding.
    for (int j = 0; j < outputs; ++j) {
        float a = 0.0f;
        for (int t = 0; t < taps; ++t)
            a += wt[j * taps + t] * s[idx[j * taps + t]];
        out[j] = a;
    }
}

void HorizontalC1Plain(const float* s, const int* idx, const float* wt, int taps, int outputs, float* out)
{
    HorizontalC1Loop(s, idx, wt, taps, outputs, out);
}
__attribute__((target("avx2"))) void HorizontalC1Avx2(const float* s, const int* idx, const float* wt, int taps,
                                                       int outputs, float* out)
{
    HorizontalC1Loop(s, idx, wt, taps, outputs, out);
}

// Vertical pass: out[i] = sum over t of w[t] * rows[t][i], taps in order,
// then bytes rounded half up and saturated, or floats as they are.
inline float VerticalOne(const float* const* rows, const float* w, int taps, int i)
{
    float acc = 0.0f;
    for (int t = 0; t < taps; ++t)
        acc += w[t] * rows[t][i];
    return acc;
}

// Serves as the tail of the SIMD versions as well: from is the first sample they left undone. It
// must therefore give the same result as they do, or the right edge of a row would differ from the
// rest.
void VerticalPlain(const float* const* rows, const float* w, int taps, int from, int n, Ipp8u* d)
{
    for (int i = from; i < n; ++i)
        d[i] = FromAcc<Ipp8u>(VerticalOne(rows, w, taps, i));
}

void VerticalPlain(const float* const* rows, const float* w, int taps, int from, int n, Ipp32f* d)
{
    for (int i = from; i < n; ++i)
        d[i] = VerticalOne(rows, w, taps, i);
}

__attribute__((target("avx2"))) void VerticalAvx2(const float* const* rows, const float* w, int taps, int n, Ipp8u* d)
{
    const __m256 lo = _mm256_setzero_ps(), hi = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    int i = 0;
    // Sixteen samples a turn, in two registers of eight floats. With n = 40 the loop covers 0 to
    // 31 and VerticalPlain finishes 32 to 39.
    for (; i + 16 <= n; i += 16) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        for (int t = 0; t < taps; ++t) {
            const __m256 wt = _mm256_set1_ps(w[t]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(wt, _mm256_loadu_ps(rows[t] + i)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(wt, _mm256_loadu_ps(rows[t] + i + 8)));
        }
        // Clamp first, then add a half; the truncating conversion below completes the rounding
        // half up.
        a0 = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(a0, lo), hi), half);
        a1 = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(a1, lo), hi), half);
        // The 256-bit pack works within each 128-bit half, leaving the quarters in the order a0
        // low, a1 low, a0 high, a1 high. Selector 0xD8 picks quarters 0, 2, 1, 3 and so restores
        // sample order; without it samples 4 to 7 and 8 to 11 would be swapped.
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_cvttps_epi32(a0), _mm256_cvttps_epi32(a1)), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), bytes);
    }
    VerticalPlain(rows, w, taps, i, n, d);
}

__attribute__((target("avx2"))) void VerticalAvx2(const float* const* rows, const float* w, int taps, int n, Ipp32f* d)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        for (int t = 0; t < taps; ++t) {
            const __m256 wt = _mm256_set1_ps(w[t]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(wt, _mm256_loadu_ps(rows[t] + i)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(wt, _mm256_loadu_ps(rows[t] + i + 8)));
        }
        // Floats are stored without clamp or rounding, so overshoot from negative weights is kept.
        _mm256_storeu_ps(d + i, a0);
        _mm256_storeu_ps(d + i + 8, a1);
    }
    VerticalPlain(rows, w, taps, i, n, d);
}

// SSE2 is part of the baseline.
void VerticalSse2(const float* const* rows, const float* w, int taps, int n, Ipp8u* d)
{
    const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Four registers of four floats make up the sixteen bytes stored per turn.
        __m128 a[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int t = 0; t < taps; ++t) {
            const __m128 wt = _mm_set1_ps(w[t]);
            for (int k = 0; k < 4; ++k)
                a[k] = _mm_add_ps(a[k], _mm_mul_ps(wt, _mm_loadu_ps(rows[t] + i + 4 * k)));
        }
        __m128i q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(a[k], lo), hi), half));
        // SSE2 has no unsigned pack from 32 to 16 bits. The signed one loses nothing here because
        // the values already lie in 0 to 255. These packs work on whole 128-bit registers, so no
        // reordering is needed.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), bytes);
    }
    VerticalPlain(rows, w, taps, i, n, d);
}

void VerticalSse2(const float* const* rows, const float* w, int taps, int n, Ipp32f* d)
{
    int i = 0;
    // A float result fills one register per four samples, so this loop steps by 4 and leaves at
    // most three samples to VerticalPlain.
    for (; i + 4 <= n; i += 4) {
        __m128 a = _mm_setzero_ps();
        for (int t = 0; t < taps; ++t)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[t]), _mm_loadu_ps(rows[t] + i)));
        _mm_storeu_ps(d + i, a);
    }
    VerticalPlain(rows, w, taps, i, n, d);
}

#undef RB_ROW_LOOP

// The width of the row kernels the last separable resize chose.
std::atomic<int> g_rowKernelWidth{0};

// Filters one source row into the output columns ax.first to ax.end - 1. Bytes are first widened
// to floats in scratch, for the ROI's columns only; float rows are read in place. out receives
// (ax.end - ax.first) * C floats, starting at the first written column.
template <class T, int C>
void ResampleRow(const T* src, int roiX, int roiWidth, Axis const& ax, bool avx2, float* scratch, float* out)
{
    const float* s;
    if constexpr (std::is_same<T, Ipp8u>::value) {
        (avx2 ? BytesToFloatsAvx2 : BytesToFloatsPlain)(src + static_cast<std::ptrdiff_t>(roiX) * C, roiWidth * C,
                                                         scratch);
        // The indices in ax are absolute columns while scratch begins at column roiX, so the base
        // is moved back to make index roiX land on scratch[0].
        s = scratch - static_cast<std::ptrdiff_t>(roiX) * C;
    } else {
        s = src;
    }
    const int n = ax.end - ax.first;
    if constexpr (C == 4)
        HorizontalC4(s, ax.index.data(), ax.weight.data(), ax.taps, n, out);
    else
        (avx2 ? HorizontalC1Avx2 : HorizontalC1Plain)(s, ax.index.data(), ax.weight.data(), ax.taps, n, out);
}

// Filters horizontally first, then vertically. Each source row is resampled to output width once
// and kept while neighbouring output rows still need it, so the vertical pass reads only finished
// float rows. Both axes must be non-empty and hold indices inside the source. If a band fails,
// other bands may already have written their rows to pDst.
template <class T, int C>
IppStatus Separable(const T* pSrc, int srcStep, IppiRect roi, T* pDst, int dstStep, Axis const& ax, Axis const& ay)
{
    const int outW = ax.end - ax.first;
    const int outH = ay.end - ay.first;
    const int n = outW * C;
    const int taps = ay.taps;
    const bool avx2 = ipp_standin::HasAvx2();
    // Read back by ippStandInResizeRowKernelWidth. Resizes that go through OpenCV do not touch it.
    // Relaxed order is enough because no other data depends on this value.
    g_rowKernelWidth.store(avx2 ? 256 : 128, std::memory_order_relaxed);
    // Each band warms its own row cache; bands of at least 64 rows keep that
    // cost small next to the band's own rows.
    const int grain = std::max(64, ipp_standin::BandGrain(static_cast<long long>(n) * taps));
    // Any band may fail, several at once on different threads.
    std::atomic<bool> allocated{true};
    // y0 and y1 count from ay.first, not from the top of the destination. Each band owns its cache
    // and scratch and writes only its own output rows, so bands share nothing writable except the
    // allocated flag.
    const bool ran = ipp_standin::ParallelBands(outH, grain, [&](int y0, int y1) {
        std::vector<float> cache, scratch;
        // Exceptions are caught inside the band and recorded in the flag, so a failed allocation
        // becomes a status after the bands have finished. The planted failure takes the same path
        // as a real one.
        try {
            if (TakeLineBufferFailure())
                throw std::bad_alloc();
            // One slot more than there are taps, each holding a whole resampled row of n floats.
            cache.resize(static_cast<std::size_t>(taps + 1) * n);
            scratch.resize(static_cast<std::size_t>(roi.width) * C + 16);
        } catch (...) {
            allocated.store(false, std::memory_order_relaxed);
            return;
        }
        int cachedRow[7];
        // INT_MIN marks an empty slot. It cannot match a request, since row indices are limited to
        // a ROI that starts at 0 or later.
        for (int s = 0; s <= taps; ++s)
            cachedRow[s] = INT_MIN;
        int nextSlot = 0;
        // Returns source row r resampled to output width, from the cache if present. For a linear
        // kernel with three slots, rows 4 and 5 fill slots 0 and 1; the next output row reuses 5
        // and puts 6 in slot 2; the one after reuses 6 and puts 7 in slot 0, over row 4. Rows
        // repeated by the limit at the ROI edge hit the same slot.
        auto rowFor = [&](int r) -> const float* {
            for (int s = 0; s <= taps; ++s)
                if (cachedRow[s] == r)
                    return cache.data() + static_cast<std::size_t>(s) * n;
            // Source rows only move down as output rows do, so the slot
            // filled longest ago is never needed again by this row.
            const int s = nextSlot;
            nextSlot = (nextSlot + 1) % (taps + 1);
            cachedRow[s] = r;
            float* out = cache.data() + static_cast<std::size_t>(s) * n;
            ResampleRow<T, C>(RowAt(pSrc, srcStep, r), roi.x, roi.width, ax, avx2, scratch.data(), out);
            return out;
        };
        for (int y = y0; y < y1; ++y) {
            const float* rows[6];
            const float* wy = ay.weight.data() + static_cast<std::size_t>(y) * taps;
            // All tap rows are fetched before blending starts. The pointers stay valid because the
            // cache is not resized and one output row asks for at most taps distinct rows, fewer
            // than there are slots.
            for (int t = 0; t < taps; ++t)
                rows[t] = rowFor(ay.index[static_cast<std::size_t>(y) * taps + t]);
            // The row tables start at ax.first, so the destination pointer is moved there. Columns
            // and rows outside the two axes keep their old contents.
            T* d = RowAt(pDst, dstStep, ay.first + y) + static_cast<std::ptrdiff_t>(ax.first) * C;
            if (avx2)
                VerticalAvx2(rows, wy, taps, n, d);
            else
                VerticalSse2(rows, wy, taps, n, d);
        }
    });
    // A dispatch that did not run is reported in the same way as a band that ran out of memory.
    if (!ran || !allocated.load(std::memory_order_relaxed))
        return ippStsNoMemErr;
    return ippStsNoErr;
}

// The arguments of one resize. Check rewrites srcROI, so code after it must use this copy and not
// the caller's rectangle.
struct Request {
    IppiSize srcSize;
    IppiRect srcROI;
    IppiRect dstROI;
    double xFactor, yFactor, xShift, yShift;
    int interpolation;
};

// Validates a request and cuts its source ROI to the image. The order of the tests decides which
// status wins when several arguments are bad. Steps are in bytes. Everything after it relies on a
// non-empty ROI inside the image and on finite, positive factors.
IppStatus Check(const void* pSrc, int srcStep, const void* pDst, int dstStep, Request* rq, int bytesPerPixel)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (rq->srcSize.width < 1 || rq->srcSize.height < 1 || rq->srcROI.width < 1 || rq->srcROI.height < 1
        || rq->dstROI.width < 1 || rq->dstROI.height < 1)
        return ippStsSizeErr;
    // Destination positions are counted from pDst, so a negative origin would write before the
    // buffer.
    if (rq->dstROI.x < 0 || rq->dstROI.y < 0)
        return ippStsSizeErr;
    // The source ROI is cut to the image.
    const int x0 = std::max(0, rq->srcROI.x), y0 = std::max(0, rq->srcROI.y);
    // Summed in 64 bits, since x + width can exceed int. An ROI with x = -2 and width 5 in an
    // image 10 wide is cut to x = 0 and width 3. The factors and shifts are not adjusted for the
    // cut.
    const long long x1 = std::min<long long>(rq->srcSize.width, static_cast<long long>(rq->srcROI.x) + rq->srcROI.width);
    const long long y1 = std::min<long long>(rq->srcSize.height, static_cast<long long>(rq->srcROI.y) + rq->srcROI.height);
    if (x1 <= x0 || y1 <= y0)
        return ippStsSizeErr;
    rq->srcROI = IppiRect{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    if (srcStep < 1 || dstStep < 1)
        return ippStsStepErr;
    // With a single row the step is never used to reach another one, so a short step is accepted.
    if (rq->srcSize.height > 1 && static_cast<long long>(srcStep) < static_cast<long long>(rq->srcSize.width) * bytesPerPixel)
        return ippStsStepErr;
    const long long dstRight = static_cast<long long>(rq->dstROI.x) + rq->dstROI.width;
    const long long dstBottom = static_cast<long long>(rq->dstROI.y) + rq->dstROI.height;
    // pDst is the image origin, so the step must span up to the right edge of the ROI, not just
    // its width. It matters as soon as a row other than 0 is written.
    if (dstBottom > 1 && static_cast<long long>(dstStep) < dstRight * bytesPerPixel)
        return ippStsStepErr;
    // Written as !(x > 0) so that NaN is rejected along with zero and negative factors; infinity
    // needs the separate test.
    if (!(rq->xFactor > 0.0) || !(rq->yFactor > 0.0) || !std::isfinite(rq->xFactor) || !std::isfinite(rq->yFactor)
        || !std::isfinite(rq->xShift) || !std::isfinite(rq->yShift))
        return ippStsBadArgErr;
    // Super sampling has no taps but is let through; Run decides whether the request fits it.
    if (TapCount(rq->interpolation) == 0 && rq->interpolation != IPPI_INTER_SUPER)
        return ippStsNotSupportedModeErr;
    return ippStsNoErr;
}

// The mapping of cv::resize: whole ROIs at the origin, factors dst/src, no shifts.
bool IsPlain(Request const& rq)
{
    // The factors are compared exactly. A caller has to pass the same double quotient, for example
    // 100.0 / 300, to match; a rounded 0.3333 counts as not plain and goes another way. srcROI is
    // the one already cut by Check.
    return rq.xShift == 0.0 && rq.yShift == 0.0 && rq.srcROI.x == 0 && rq.srcROI.y == 0 && rq.dstROI.x == 0
           && rq.dstROI.y == 0 && rq.xFactor == static_cast<double>(rq.dstROI.width) / rq.srcROI.width
           && rq.yFactor == static_cast<double>(rq.dstROI.height) / rq.srcROI.height;
}

template <class T, int C>
IppStatus ResizeViaOpenCV(const T* pSrc, int srcStep, T* pDst, int dstStep, Request const& rq, int cvInterpolation)
{
    try {
        const int type = CV_MAKETYPE((std::is_same<T, Ipp8u>::value ? CV_8U : CV_32F), C);
        // Both headers wrap the caller's memory without copying. The const_cast only satisfies the
        // constructor, as src is used as an input. The header covers the ROI alone, so OpenCV
        // treats its edge as the image border.
        const cv::Mat src(rq.srcROI.height, rq.srcROI.width, type, const_cast<T*>(pSrc), static_cast<std::size_t>(srcStep));
        cv::Mat dst(rq.dstROI.height, rq.dstROI.width, type, pDst, static_cast<std::size_t>(dstStep));
        const uchar* before = dst.data;
        ipp_standin::WithinPoolRoom([&] { cv::resize(src, dst, dst.size(), 0.0, 0.0, cvInterpolation); });
        // cv::resize allocates a new buffer if the output header does not suit it. The result
        // would then be missing from pDst, so a changed data pointer is an error.
        if (dst.data != before)
            return ippStsErr;
    } catch (...) {
        return ippStsErr;
    }
    return ippStsNoErr;
}

// A request that passed Check.
template <class T, int C>
IppStatus Run(const T* pSrc, int srcStep, T* pDst, int dstStep, Request const& rq)
{
    // Super sampling is left to OpenCV's area mode and is accepted only for plain requests that do
    // not enlarge along either axis.
    if (rq.interpolation == IPPI_INTER_SUPER) {
        if (!IsPlain(rq) || rq.xFactor > 1.0 || rq.yFactor > 1.0)
            return ippStsNotSupportedModeErr;
        return ResizeViaOpenCV<T, C>(pSrc, srcStep, pDst, dstStep, rq, cv::INTER_AREA);
    }
    // Linear requests split here: plain ones go to OpenCV, those with shifts, offsets or other
    // factors to the separable filter below.
    if (rq.interpolation == IPPI_INTER_LINEAR && IsPlain(rq))
        return ResizeViaOpenCV<T, C>(pSrc, srcStep, pDst, dstStep, rq, cv::INTER_LINEAR);

    Axis ax, ay;
    if (!BuildAxis(rq.interpolation, rq.srcROI.x, rq.srcROI.width, rq.dstROI.x, rq.dstROI.width, rq.xFactor, rq.xShift,
                   &ax)
        || !BuildAxis(rq.interpolation, rq.srcROI.y, rq.srcROI.height, rq.dstROI.y, rq.dstROI.height, rq.yFactor,
                      rq.yShift, &ay))
        return ippStsNoMemErr;
    // No output centre falls inside the source ROI. That is a valid request with nothing to write.
    if (ax.end <= ax.first || ay.end <= ay.first)
        return ippStsNoErr;
    return Separable<T, C>(pSrc, srcStep, rq.srcROI, pDst, dstStep, ax, ay);
}

template <class T, int C>
IppStatus Resize(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep, IppiRect dstROI,
                 double xFactor, double yFactor, double xShift, double yShift, int interpolation, Ipp8u* pBuffer)
{
    Request rq{srcSize, srcROI, dstROI, xFactor, yFactor, xShift, yShift, interpolation};
    IppStatus st = Check(pSrc, srcStep, pDst, dstStep, &rq, C * static_cast<int>(sizeof(T)));
    if (st != ippStsNoErr)
        return st;
    // Tested after Check, so errors in the other arguments are reported first. The buffer is not
    // passed on: the bands allocate their own working memory.
    if (!pBuffer)
        return ippStsNullPtrErr;
    return Run<T, C>(pSrc, srcStep, pDst, dstStep, rq);
}

// The legacy resize maps the corner of the source ROI (cut to the image) onto
// pDst's corner. Seen from that corner the ROI is a whole image at the
// origin, which is the square-pixel mapping without shift, so a resize by
// dst/src of a whole ROI takes the same path as the square-pixel one.
template <class T, int C>
IppStatus LegacyResize(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep,
                       IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    Request rq{srcSize, srcROI, IppiRect{0, 0, dstRoiSize.width, dstRoiSize.height}, xFactor, yFactor, 0.0, 0.0,
               interpolation};
    // Has to come before the origin is computed, because it cuts rq.srcROI to the image.
    IppStatus st = Check(pSrc, srcStep, pDst, dstStep, &rq, C * static_cast<int>(sizeof(T)));
    if (st != ippStsNoErr)
        return st;
    // Moves the source pointer to the corner of the cut ROI. The size and position below must
    // change with it, or the offset would be applied twice.
    const T* origin = RowAt(pSrc, srcStep, rq.srcROI.y) + static_cast<std::ptrdiff_t>(rq.srcROI.x) * C;
    rq.srcSize = IppiSize{rq.srcROI.width, rq.srcROI.height};
    rq.srcROI.x = rq.srcROI.y = 0;
    return Run<T, C>(origin, srcStep, pDst, dstStep, rq);
}

// Evaluates each output sample on its own, with no cache, SIMD or threads. It shares Check,
// BuildAxis and FromAcc with the fast route, so it can reveal differences in the loops but not
// errors in those shared parts.
template <class T, int C>
IppStatus Reference(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep,
                    IppiRect dstROI, double xFactor, double yFactor, double xShift, double yShift, int interpolation)
{
    Request rq{srcSize, srcROI, dstROI, xFactor, yFactor, xShift, yShift, interpolation};
    IppStatus st = Check(pSrc, srcStep, pDst, dstStep, &rq, C * static_cast<int>(sizeof(T)));
    if (st != ippStsNoErr)
        return st;
    // Check accepts super sampling, which has no taps to evaluate here.
    if (TapCount(interpolation) == 0)
        return ippStsNotSupportedModeErr;
    Axis ax, ay;
    if (!BuildAxis(interpolation, rq.srcROI.x, rq.srcROI.width, rq.dstROI.x, rq.dstROI.width, xFactor, xShift, &ax)
        || !BuildAxis(interpolation, rq.srcROI.y, rq.srcROI.height, rq.dstROI.y, rq.dstROI.height, yFactor, yShift, &ay))
        return ippStsNoMemErr;
    // Both axes use the same interpolation, so one tap count serves for both.
    const int taps = ax.taps;
    for (int y = ay.first; y < ay.end; ++y)
        for (int x = ax.first; x < ax.end; ++x)
            for (int c = 0; c < C; ++c) {
                float v = 0.0f;
                for (int ty = 0; ty < taps; ++ty) {
                    const std::size_t iy = static_cast<std::size_t>(y - ay.first) * taps + ty;
                    const T* row = RowAt(pSrc, srcStep, ay.index[iy]);
                    // The horizontal sum is completed for each tap row before it is weighted
                    // vertically, in float and in tap order, just as Separable does. Merging the
                    // weights into one product would round differently.
                    float h = 0.0f;
                    for (int tx = 0; tx < taps; ++tx) {
                        const std::size_t ix = static_cast<std::size_t>(x - ax.first) * taps + tx;
                        h += ax.weight[ix] * static_cast<float>(row[static_cast<std::ptrdiff_t>(ax.index[ix]) * C + c]);
                    }
                    v += ay.weight[iy] * h;
                }
                RowAt(pDst, dstStep, y)[static_cast<std::ptrdiff_t>(x) * C + c] = FromAcc<T>(v);
            }
    return ippStsNoErr;
}

}  // namespace

// Checks its arguments and reports a fixed size whatever the ROIs are, since Resize only tests
// that the buffer pointer is not null.
IppStatus ippiResizeGetBufSize(IppiRect srcROI, IppiRect dstROI, int nChannel, int interpolation, int* pBufferSize)
{
    if (!pBufferSize)
        return ippStsNullPtrErr;
    if (srcROI.width < 1 || srcROI.height < 1 || dstROI.width < 1 || dstROI.height < 1)
        return ippStsSizeErr;
    if (nChannel != 1 && nChannel != 3 && nChannel != 4)
        return ippStsBadArgErr;
    if (TapCount(interpolation) == 0 && interpolation != IPPI_INTER_SUPER)
        return ippStsNotSupportedModeErr;
    *pBufferSize = 64;
    return ippStsNoErr;
}

// type and suffix only form the function name; T and C select the template. The first use below
// defines ippiResizeSqrPixel_8u_C1R.
#define RB_RESIZE(type, T, suffix, C)                                                                                  \
    IppStatus ippiResizeSqrPixel_##type##_##suffix(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,     \
                                                   T* pDst, int dstStep, IppiRect dstROI, double xFactor,             \
                                                   double yFactor, double xShift, double yShift, int interpolation,   \
                                                   Ipp8u* pBuffer)                                                    \
    {                                                                                                                  \
        return Resize<T, C>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, xFactor, yFactor, xShift, yShift,  \
                            interpolation, pBuffer);                                                                   \
    }

RB_RESIZE(8u, Ipp8u, C1R, 1)
RB_RESIZE(8u, Ipp8u, C4R, 4)
RB_RESIZE(32f, Ipp32f, C1R, 1)
RB_RESIZE(32f, Ipp32f, C4R, 4)

#undef RB_RESIZE

IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    // This form takes a destination size instead of a rectangle and needs no work buffer.
    return LegacyResize<Ipp8u, 4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                                  interpolation);
}

IppStatus ippiResize_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                             int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    return LegacyResize<Ipp32f, 4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                                   interpolation);
}

// Sets how many of the coming band allocations fail; a negative count means none. One failed band
// is enough to make its whole resize return ippStsNoMemErr, and a resize with several bands may
// use up several failures.
void ippStandInFailResizeLineBuffers(int count) { g_failLineBuffers.store(std::max(0, count)); }

// Gives 256 or 128, or 0 while no separable resize has run yet.
int ippStandInResizeRowKernelWidth() { return g_rowKernelWidth.load(std::memory_order_relaxed); }

IppStatus ippStandInResizeReference(const void* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, void* pDst,
                                    int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, int channels, int isFloat)
{
    // Reference is instantiated below for one and four channels only.
    if (channels != 1 && channels != 4)
        return ippStsBadArgErr;
    // The untyped pointers are taken as Ipp32f for any nonzero isFloat and as Ipp8u otherwise; the
    // steps stay in bytes either way.
    if (isFloat) {
        const Ipp32f* s = static_cast<const Ipp32f*>(pSrc);
        Ipp32f* d = static_cast<Ipp32f*>(pDst);
        return channels == 1 ? Reference<Ipp32f, 1>(s, srcSize, srcStep, srcROI, d, dstStep, dstROI, xFactor, yFactor,
                                                    xShift, yShift, interpolation)
                             : Reference<Ipp32f, 4>(s, srcSize, srcStep, srcROI, d, dstStep, dstROI, xFactor, yFactor,
                                                    xShift, yShift, interpolation);
    }
    const Ipp8u* s = static_cast<const Ipp8u*>(pSrc);
    Ipp8u* d = static_cast<Ipp8u*>(pDst);
    return channels == 1 ? Reference<Ipp8u, 1>(s, srcSize, srcStep, srcROI, d, dstStep, dstROI, xFactor, yFactor, xShift,
                                               yShift, interpolation)
                         : Reference<Ipp8u, 4>(s, srcSize, srcStep, srcROI, d, dstStep, dstROI, xFactor, yFactor, xShift,
                                               yShift, interpolation);
}
