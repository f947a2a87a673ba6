#include "Platform/ipp/ippi_bilateral.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using ipp_standin::RowAt;

namespace {

constexpr std::uint32_t kMagic = 0x42494C32;  // "BIL2"

// The tables live in the caller's buffer: this header, then the taps.
struct Tables {
    std::uint32_t magic;
    int kernelWidth;
    int kernelHeight;
    int taps;
    float beta;  // log2(e) / (2 valSquareSigma)
};

// A tap: its offset and its spatial term log2(e) * -d^2 / (2 posSquareSigma).
struct Tap {
    int dx;
    int dy;
    float a;
};

constexpr std::size_t kTapsOffset = 64;
static_assert(sizeof(Tables) <= kTapsOffset, "the taps follow the header");

Tables* TablesOf(Ipp8u* buffer) { return reinterpret_cast<Tables*>(buffer); }
Tap* TapsOf(Ipp8u* buffer) { return reinterpret_cast<Tap*>(buffer + kTapsOffset); }

// 2^f on [-0.5, 0.5]: Taylor coefficients of exp(f ln 2).
constexpr float kC0 = 1.0f;
constexpr float kC1 = 0.693147181f;
constexpr float kC2 = 0.240226507f;
constexpr float kC3 = 0.0555041087f;
constexpr float kC4 = 0.00961812911f;
constexpr float kC5 = 0.00133335581f;
constexpr float kFloor = -125.0f;  // keeps 2^y a normal float

// The weight 2^(a - beta D^2). Every path performs exactly these single
// precision operations (fused multiply-adds included), so all paths give the
// same bytes.
inline float Weight(float a, float negBeta, int d)
{
    float y = std::fmaf(negBeta, static_cast<float>(d) * static_cast<float>(d), a);
    y = y > kFloor ? y : kFloor;
    const float n = std::nearbyintf(y);
    const float f = y - n;
    float p = kC5;
    p = std::fmaf(p, f, kC4);
    p = std::fmaf(p, f, kC3);
    p = std::fmaf(p, f, kC2);
    p = std::fmaf(p, f, kC1);
    p = std::fmaf(p, f, kC0);
    std::uint32_t bits;
    std::memcpy(&bits, &p, sizeof(bits));
    bits += static_cast<std::uint32_t>(static_cast<int>(n)) << 23;
    std::memcpy(&p, &bits, sizeof(p));
    return p;
}

inline Ipp8u FilterPixel(const Ipp8u* centre, int srcStep, Tables const& tables, const Tap* taps)
{
    const int c = *centre;
    const float negBeta = -tables.beta;
    float num = 0.0f, den = 0.0f;
    for (int t = 0; t < tables.taps; ++t) {
        const int v = centre[static_cast<std::ptrdiff_t>(taps[t].dy) * srcStep + taps[t].dx];
        const float w = Weight(taps[t].a, negBeta, v > c ? v - c : c - v);
        num = std::fmaf(w, static_cast<float>(v), num);
        den = den + w;
    }
    return static_cast<Ipp8u>(static_cast<int>(num / den + 0.5f));
}

// Pixels x..width-1 of one row: the whole row on the plain path, the
// leftovers after the vector blocks on the others.
void FilterPixelsFrom(const Ipp8u* s, int srcStep, Ipp8u* d, int width, int x, Tables const& tables, const Tap* taps)
{
    for (; x < width; ++x)
        d[x] = FilterPixel(s + x, srcStep, tables, taps);
}

void FilterRowsPlain(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, int width, int y0, int y1,
                     Tables const& tables, const Tap* taps)
{
    for (int y = y0; y < y1; ++y)
        FilterPixelsFrom(RowAt(pSrc, srcStep, y), srcStep, RowAt(pDst, dstStep, y), width, 0, tables, taps);
}

#define RB_AVX2 __attribute__((target("avx2,fma")))

RB_AVX2 inline __m256 WeightAvx2(__m256 a, __m256 negBeta, __m256 d)
{
    __m256 y = _mm256_fmadd_ps(negBeta, _mm256_mul_ps(d, d), a);
    y = _mm256_max_ps(y, _mm256_set1_ps(kFloor));
    const __m256 n = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 f = _mm256_sub_ps(y, n);
    __m256 p = _mm256_set1_ps(kC5);
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(kC4));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(kC3));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(kC2));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(kC1));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(kC0));
    const __m256i e = _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23);
    return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), e));
}

// Eight outputs per vector, two vectors at a time so that their chains
// overlap; each lane performs FilterPixel's operations.
RB_AVX2 void FilterRowsAvx2(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, int width, int y0, int y1,
                            Tables const& tables, const Tap* taps, const std::ptrdiff_t* offsets)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 negBeta = _mm256_set1_ps(-tables.beta);
    for (int y = y0; y < y1; ++y) {
        const Ipp8u* s = RowAt(pSrc, srcStep, y);
        Ipp8u* d = RowAt(pDst, dstStep, y);
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m256i c0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)));
            const __m256i c1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x + 8)));
            __m256 num0 = _mm256_setzero_ps(), den0 = _mm256_setzero_ps();
            __m256 num1 = _mm256_setzero_ps(), den1 = _mm256_setzero_ps();
            for (int t = 0; t < tables.taps; ++t) {
                const Ipp8u* p = s + x + offsets[t];
                const __m256 a = _mm256_set1_ps(taps[t].a);
                const __m256i v0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
                const __m256i v1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)));
                const __m256 d0 = _mm256_cvtepi32_ps(_mm256_abs_epi32(_mm256_sub_epi32(v0, c0)));
                const __m256 d1 = _mm256_cvtepi32_ps(_mm256_abs_epi32(_mm256_sub_epi32(v1, c1)));
                const __m256 w0 = WeightAvx2(a, negBeta, d0);
                const __m256 w1 = WeightAvx2(a, negBeta, d1);
                num0 = _mm256_fmadd_ps(w0, _mm256_cvtepi32_ps(v0), num0);
                num1 = _mm256_fmadd_ps(w1, _mm256_cvtepi32_ps(v1), num1);
                den0 = _mm256_add_ps(den0, w0);
                den1 = _mm256_add_ps(den1, w1);
            }
            const __m256i q0 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(num0, den0), half));
            const __m256i q1 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(num1, den1), half));
            // 16 values of 0..255: pack to words, then to bytes, undoing the
            // lane interleave of the 256-bit packs.
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), bytes);
        }
        FilterPixelsFrom(s, srcStep, d, width, x, tables, taps);
    }
}

#undef RB_AVX2

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define RB_AVX512 __attribute__((target("avx512f,fma")))

RB_AVX512 inline __m512 WeightAvx512(__m512 a, __m512 negBeta, __m512 d)
{
    __m512 y = _mm512_fmadd_ps(negBeta, _mm512_mul_ps(d, d), a);
    y = _mm512_max_ps(y, _mm512_set1_ps(kFloor));
    const __m512 n = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps(y, n);
    __m512 p = _mm512_set1_ps(kC5);
    p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(kC4));
    p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(kC3));
    p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(kC2));
    p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(kC1));
    p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(kC0));
    const __m512i e = _mm512_slli_epi32(_mm512_cvtps_epi32(n), 23);
    return _mm512_castsi512_ps(_mm512_add_epi32(_mm512_castps_si512(p), e));
}

// Sixteen outputs per vector, two vectors at a time.
RB_AVX512 void FilterRowsAvx512(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, int width, int y0, int y1,
                                Tables const& tables, const Tap* taps, const std::ptrdiff_t* offsets)
{
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 negBeta = _mm512_set1_ps(-tables.beta);
    for (int y = y0; y < y1; ++y) {
        const Ipp8u* s = RowAt(pSrc, srcStep, y);
        Ipp8u* d = RowAt(pDst, dstStep, y);
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m512i c0 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
            const __m512i c1 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 16)));
            __m512 num0 = _mm512_setzero_ps(), den0 = _mm512_setzero_ps();
            __m512 num1 = _mm512_setzero_ps(), den1 = _mm512_setzero_ps();
            for (int t = 0; t < tables.taps; ++t) {
                const Ipp8u* p = s + x + offsets[t];
                const __m512 a = _mm512_set1_ps(taps[t].a);
                const __m512i v0 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                const __m512i v1 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
                const __m512 d0 = _mm512_cvtepi32_ps(_mm512_abs_epi32(_mm512_sub_epi32(v0, c0)));
                const __m512 d1 = _mm512_cvtepi32_ps(_mm512_abs_epi32(_mm512_sub_epi32(v1, c1)));
                const __m512 w0 = WeightAvx512(a, negBeta, d0);
                const __m512 w1 = WeightAvx512(a, negBeta, d1);
                num0 = _mm512_fmadd_ps(w0, _mm512_cvtepi32_ps(v0), num0);
                num1 = _mm512_fmadd_ps(w1, _mm512_cvtepi32_ps(v1), num1);
                den0 = _mm512_add_ps(den0, w0);
                den1 = _mm512_add_ps(den1, w1);
            }
            const __m512i q0 = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(num0, den0), half));
            const __m512i q1 = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(num1, den1), half));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm512_cvtusepi32_epi8(q0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 16), _mm512_cvtusepi32_epi8(q1));
        }
        FilterPixelsFrom(s, srcStep, d, width, x, tables, taps);
    }
}

#undef RB_AVX512
#pragma GCC diagnostic pop

enum class Path { Plain, Avx2, Avx512 };

Path BestPath()
{
    static const Path path = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma") ? Path::Avx512
                             : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? Path::Avx2
                                                                                                : Path::Plain;
    return path;
}

IppStatus CheckFilter(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize kernel,
                      Ipp8u* pBuffer)
{
    if (!pSrc || !pDst || !pBuffer)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (srcStep < 1 || dstStep < 1 || (roi.height > 1 && (srcStep < roi.width || dstStep < roi.width)))
        return ippStsStepErr;
    Tables const& tables = *TablesOf(pBuffer);
    if (tables.magic != kMagic)
        return ippStsBadArgErr;
    if (kernel.width != tables.kernelWidth || kernel.height != tables.kernelHeight)
        return ippStsMaskSizeErr;
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiFilterBilateralGetBufSize_8u_C1R(IppiFilterBilateralType filter, IppiSize maxDstRoiSize,
                                               IppiSize maxKernelSize, int* pBufferSize)
{
    if (!pBufferSize)
        return ippStsNullPtrErr;
    if (filter != ippiFilterBilateralGauss)
        return ippStsNotSupportedModeErr;
    if (maxDstRoiSize.width < 1 || maxDstRoiSize.height < 1 || maxKernelSize.width < 1 || maxKernelSize.height < 1)
        return ippStsSizeErr;
    const long long taps = static_cast<long long>(maxKernelSize.width) * maxKernelSize.height;
    const long long bytes = static_cast<long long>(kTapsOffset) + taps * static_cast<long long>(sizeof(Tap));
    if (bytes > INT_MAX)
        return ippStsSizeErr;
    *pBufferSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

IppStatus ippiFilterBilateralInit_8u_C1R(IppiFilterBilateralType filter, IppiSize kernelSize, Ipp32f valSquareSigma,
                                         Ipp32f posSquareSigma, int stepInKernel, Ipp8u* pBuffer)
{
    if (!pBuffer)
        return ippStsNullPtrErr;
    if (filter != ippiFilterBilateralGauss)
        return ippStsNotSupportedModeErr;
    if (kernelSize.width < 1 || kernelSize.height < 1)
        return ippStsMaskSizeErr;
    if (!(valSquareSigma > 0.0f) || !(posSquareSigma > 0.0f) || !std::isfinite(valSquareSigma)
        || !std::isfinite(posSquareSigma) || stepInKernel < 1)
        return ippStsBadArgErr;
    Tables& tables = *TablesOf(pBuffer);
    const double log2e = 1.4426950408889634;
    tables.magic = kMagic;
    tables.kernelWidth = kernelSize.width;
    tables.kernelHeight = kernelSize.height;
    tables.beta = static_cast<float>(log2e / (2.0 * valSquareSigma));
    Tap* taps = TapsOf(pBuffer);
    const int ax = kernelSize.width / 2, ay = kernelSize.height / 2;
    int n = 0;
    for (int dy = -ay; dy < kernelSize.height - ay; ++dy)
        for (int dx = -ax; dx < kernelSize.width - ax; ++dx) {
            if (dx % stepInKernel != 0 || dy % stepInKernel != 0)
                continue;
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            taps[n++] = Tap{dx, dy, static_cast<float>(std::max(-d2 / (2.0 * posSquareSigma) * log2e, -1e30))};
        }
    tables.taps = n;
    return ippStsNoErr;
}

IppStatus ippiFilterBilateral_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                     IppiSize kernelSize, Ipp8u* pBuffer)
{
    const IppStatus st = CheckFilter(pSrc, srcStep, pDst, dstStep, roi, kernelSize, pBuffer);
    if (st != ippStsNoErr)
        return st;
    Tables const& tables = *TablesOf(pBuffer);
    const Tap* taps = TapsOf(pBuffer);
    std::vector<std::ptrdiff_t> offsets;
    try {
        offsets.resize(static_cast<std::size_t>(tables.taps));
    } catch (...) {
        return ippStsNoMemErr;
    }
    for (int t = 0; t < tables.taps; ++t)
        offsets[t] = static_cast<std::ptrdiff_t>(taps[t].dy) * srcStep + taps[t].dx;
    const Path path = BestPath();
    const int grain = std::max(1, (1 << 14) / std::max(1, roi.width) + 1);
    const bool ran = ipp_standin::ParallelBands(roi.height, grain, [&](int y0, int y1) {
        if (path == Path::Avx512)
            FilterRowsAvx512(pSrc, srcStep, pDst, dstStep, roi.width, y0, y1, tables, taps, offsets.data());
        else if (path == Path::Avx2)
            FilterRowsAvx2(pSrc, srcStep, pDst, dstStep, roi.width, y0, y1, tables, taps, offsets.data());
        else
            FilterRowsPlain(pSrc, srcStep, pDst, dstStep, roi.width, y0, y1, tables, taps);
    });
    return ran ? ippStsNoErr : ippStsErr;
}

IppStatus ippStandInFilterBilateralReference_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                                    IppiSize roi, IppiSize kernelSize, Ipp8u* pBuffer)
{
    const IppStatus st = CheckFilter(pSrc, srcStep, pDst, dstStep, roi, kernelSize, pBuffer);
    if (st != ippStsNoErr)
        return st;
    FilterRowsPlain(pSrc, srcStep, pDst, dstStep, roi.width, 0, roi.height, *TablesOf(pBuffer), TapsOf(pBuffer));
    return ippStsNoErr;
}
