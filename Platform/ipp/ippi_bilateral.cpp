/*
 * Smooths 8-bit one-channel images by a weighted mean in which a neighbour counts less the farther
 * it lies and the more its value differs. GetBufSize sizes a caller-owned buffer, Init fills it
 * with weights and taps, and filter calls only read it, so they must come in that order. Each
 * filter call validates the buffer, turns taps into byte offsets and runs one of three row kernels
 * over the rows. Taps reach outside the region without clamping, so the caller provides a readable
 * border; source and destination must not overlap.
 */
#include "Platform/ipp/ippi_bilateral.h"

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_simd.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using ipp_standin::RowAt;

// Every path performs, per output pixel, exactly the operations of
// FilterPixel in the same order (no contraction into fused operations other
// than the explicit ones), so all paths give the same bytes.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

namespace {

// Written by Init and tested by each filter call, so that a buffer Init has not filled is normally
// refused before its tap count is used.
constexpr std::uint32_t kMagic = 0x42494C33;  // "BIL3"

// The tables live in the caller's buffer: this header, the value weights
// (as floats and as four byte planes, byte k of every float in plane k, for
// the byte-permute path), then the taps.
struct Tables {
    std::uint32_t magic;
    int kernelWidth;
    int kernelHeight;
    int taps;
};

// A tap: its offset and its spatial weight exp(-d^2 / (2 posSquareSigma)).
struct Tap {
    int dx;
    int dy;
    float weight;
};

// The header has the first 64 bytes, the 256 float weights start at 64, the four byte planes at
// 1088 and the taps at 2112. Init and all row kernels rely on this layout.
constexpr std::size_t kValuesOffset = 64;
constexpr std::size_t kPlanesOffset = kValuesOffset + 256 * sizeof(float);
constexpr std::size_t kTapsOffset = kPlanesOffset + 4 * 256;
static_assert(sizeof(Tables) <= kValuesOffset, "the value weights follow the header");

// Both factors are held at or above 2^-62, so their product stays a normal
// float: no slow subnormal arithmetic, and the centre's weight (exactly 1)
// dominates whatever the others lose.
constexpr float kWeightFloor = 2.168404344971009e-19f;  // 2^-62

Tables* TablesOf(Ipp8u* buffer) { return reinterpret_cast<Tables*>(buffer); }
const float* ValuesOf(const Ipp8u* buffer) { return reinterpret_cast<const float*>(buffer + kValuesOffset); }
const Ipp8u* PlanesOf(const Ipp8u* buffer) { return buffer + kPlanesOffset; }
Tap* TapsOf(Ipp8u* buffer) { return reinterpret_cast<Tap*>(buffer + kTapsOffset); }

// The reference for the arithmetic. The vector kernels must keep its tap order, its fused step for
// num and its separate multiply and add for den, or the last bits of the sums could differ and
// with them a rounded pixel.
inline Ipp8u FilterPixel(const Ipp8u* centre, int srcStep, int taps, const Tap* tap, const float* values)
{
    const int c = *centre;
    float num = 0.0f, den = 0.0f;
    for (int t = 0; t < taps; ++t) {
        // The offset is widened before multiplying by the step, and negative dx or dy reach to the
        // left of or above the centre.
        const int v = centre[static_cast<std::ptrdiff_t>(tap[t].dy) * srcStep + tap[t].dx];
        // The value weight depends only on the absolute difference, so 256 entries cover all byte
        // pairs.
        const float w = tap[t].weight * values[v > c ? v - c : c - v];
        num = std::fmaf(w, static_cast<float>(v), num);
        den = den + w;
    }
    // den cannot be zero: Init always includes the tap at (0, 0), whose two weights are both 1.
    // The mean lies within 0..255, so adding 0.5 and truncating rounds it into a byte.
    return static_cast<Ipp8u>(static_cast<int>(num / den + 0.5f));
}

// One row band: the given row kernel for the pixels it takes, the plain loop
// for the rest of each row.
struct Band {
    // The pointers are borrowed from the caller's images and buffer, and offsets from the vector
    // in Filter, so a band must not outlive that call.
    const Ipp8u* src;
    int srcStep;
    Ipp8u* dst;
    int dstStep;
    int width;
    int taps;
    const Tap* tap;
    const float* values;
    const Ipp8u* planes;
    const std::ptrdiff_t* offsets;
};

void FilterPixelsFrom(Band const& b, const Ipp8u* s, Ipp8u* d, int x)
{
    for (; x < b.width; ++x)
        d[x] = FilterPixel(s + x, b.srcStep, b.taps, b.tap, b.values);
}

void FilterRowsPlain(Band const& b, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        FilterPixelsFrom(b, RowAt(b.src, b.srcStep, y), RowAt(b.dst, b.dstStep, y), 0);
}

// A row of `width` pixels in blocks of Block, each block through `block`;
// a last partial block is done again from width - Block (the outputs of
// the pixels done twice are the same), and rows narrower than a block take
// the plain loop.
template <int Block, class Kernel>
inline void FilterRowsInBlocks(Band const& b, int y0, int y1, Kernel&& block)
{
    for (int y = y0; y < y1; ++y) {
        const Ipp8u* s = RowAt(b.src, b.srcStep, y);
        Ipp8u* d = RowAt(b.dst, b.dstStep, y);
        if (b.width < Block) {
            FilterPixelsFrom(b, s, d, 0);
            continue;
        }
        // For width 40 and blocks of 16 the starts are 0, 16 and 24, so pixels 24 to 31 are
        // computed twice. Pulling the last block back keeps loads and stores within the row, apart
        // from the taps' own reach, and spares a scalar tail.
        for (int x = 0; x < b.width; x += Block)
            block(s, d, std::min(x, b.width - Block));
    }
}

#define RB_AVX2 __attribute__((target("avx2,fma")))

// Sixteen outputs per step as two vectors of eight, the value weights
// gathered from the float table.
RB_AVX2 void FilterBlockAvx2(Band const& b, const Ipp8u* s, Ipp8u* d, int x)
{
    const __m128i c8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m256i c0 = _mm256_cvtepu8_epi32(c8), c1 = _mm256_cvtepu8_epi32(_mm_srli_si128(c8, 8));
    __m256 num0 = _mm256_setzero_ps(), den0 = _mm256_setzero_ps();
    __m256 num1 = _mm256_setzero_ps(), den1 = _mm256_setzero_ps();
    for (int t = 0; t < b.taps; ++t) {
        // The 16 source bytes at this tap's offset are the neighbours of the 16 centres, so one
        // tap is added to all outputs at once.
        const Ipp8u* p = s + x + b.offsets[t];
        const __m256 st = _mm256_set1_ps(b.tap[t].weight);
        const __m256i v0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        const __m256i v1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)));
        const __m256i d0 = _mm256_abs_epi32(_mm256_sub_epi32(v0, c0));
        const __m256i d1 = _mm256_abs_epi32(_mm256_sub_epi32(v1, c1));
        // The differences serve as indices into the float table; the scale of 4 is the size of a
        // float.
        const __m256 w0 = _mm256_mul_ps(st, _mm256_i32gather_ps(b.values, d0, 4));
        const __m256 w1 = _mm256_mul_ps(st, _mm256_i32gather_ps(b.values, d1, 4));
        num0 = _mm256_fmadd_ps(w0, _mm256_cvtepi32_ps(v0), num0);
        num1 = _mm256_fmadd_ps(w1, _mm256_cvtepi32_ps(v1), num1);
        den0 = _mm256_add_ps(den0, w0);
        den1 = _mm256_add_ps(den1, w1);
    }
    const __m256 half = _mm256_set1_ps(0.5f);
    // Conversion with truncation matches the cast in FilterPixel; the rounding conversion would
    // round a second time after the 0.5 was added.
    const __m256i q0 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(num0, den0), half));
    const __m256i q1 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(num1, den1), half));
    // 16 values of 0..255: to words, then to bytes, undoing the lane
    // interleave of the 256-bit packs.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), bytes);
}

RB_AVX2 void FilterRowsAvx2(Band const& b, int y0, int y1)
{
    FilterRowsInBlocks<16>(b, y0, y1, [&](const Ipp8u* s, Ipp8u* d, int x) { FilterBlockAvx2(b, s, d, x); });
}

#undef RB_AVX2

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#define RB_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,fma")))

// The value weights of 64 byte differences at once: byte k of each weight
// from plane k by two 128-entry byte permutes (the top bit of the difference
// picks between them).
struct PlaneRegs {
    // t[k][q] holds entries 64q to 64q + 63 of byte plane k. Loading the planes once per band of
    // rows saves reloading them for each block.
    __m512i t[4][4];
};

RB_AVX512 inline __m512i LookUpPlane(__m512i const* t, __m512i diff, __mmask64 upper)
{
    // The permute uses only the low seven bits of each index. A difference of 200 has low bits 72,
    // which is entry 8 of t[2]'s partner t[3], so entry 192 + 8 = 200; the set top bit then
    // selects this result over the one from the lower half.
    const __m512i low = _mm512_permutex2var_epi8(t[0], diff, t[1]);
    const __m512i high = _mm512_permutex2var_epi8(t[2], diff, t[3]);
    return _mm512_mask_blend_epi8(upper, low, high);
}

// 64 outputs per step, four vectors of sixteen. The byte planes of the 64
// weights are put together into floats in pixel order: bytes 0 and 1 (and 2
// and 3) into words, then the words into dwords.
RB_AVX512 void FilterBlockAvx512(Band const& b, PlaneRegs const& planes, const Ipp8u* s, Ipp8u* d, int x)
{
    // Indices below 64 take a byte from the first operand and those from 64 up a byte from the
    // second, so each pair joins the same pixel's bytes from two planes. The word table does the
    // same with a boundary of 32.
    alignas(64) static const Ipp8u kBytePairs[2][64] = {
        {0,  64, 1,  65, 2,  66, 3,  67, 4,  68, 5,  69, 6,  70, 7,  71, 8,  72, 9,  73, 10, 74,
         11, 75, 12, 76, 13, 77, 14, 78, 15, 79, 16, 80, 17, 81, 18, 82, 19, 83, 20, 84, 21, 85,
         22, 86, 23, 87, 24, 88, 25, 89, 26, 90, 27, 91, 28, 92, 29, 93, 30, 94, 31, 95},
        {32, 96,  33, 97,  34, 98,  35, 99,  36, 100, 37, 101, 38, 102, 39, 103, 40, 104, 41, 105, 42, 106,
         43, 107, 44, 108, 45, 109, 46, 110, 47, 111, 48, 112, 49, 113, 50, 114, 51, 115, 52, 116, 53, 117,
         54, 118, 55, 119, 56, 120, 57, 121, 58, 122, 59, 123, 60, 124, 61, 125, 62, 126, 63, 127}};
    alignas(64) static const std::uint16_t kWordPairs[2][32] = {
        {0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39, 8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47},
        {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55, 24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61,
         30, 62, 31, 63}};
    const __m512i bytesLow = _mm512_load_si512(kBytePairs[0]), bytesHigh = _mm512_load_si512(kBytePairs[1]);
    const __m512i wordsLow = _mm512_load_si512(kWordPairs[0]), wordsHigh = _mm512_load_si512(kWordPairs[1]);

    const __m512i c = _mm512_loadu_si512(s + x);
    __m512 num[4], den[4];
    for (int g = 0; g < 4; ++g) {
        num[g] = _mm512_setzero_ps();
        den[g] = _mm512_setzero_ps();
    }
    for (int t = 0; t < b.taps; ++t) {
        const Ipp8u* p = s + x + b.offsets[t];
        const __m512i v = _mm512_loadu_si512(p);
        // Larger minus smaller gives the absolute difference in unsigned bytes; a plain byte
        // subtraction would wrap whenever the neighbour is darker.
        const __m512i diff = _mm512_sub_epi8(_mm512_max_epu8(v, c), _mm512_min_epu8(v, c));
        // Collects the top bit of each difference, set from 128 up. It is the same for all four
        // planes, so it is computed once per tap.
        const __mmask64 upper = _mm512_movepi8_mask(diff);
        const __m512i b0 = LookUpPlane(planes.t[0], diff, upper), b1 = LookUpPlane(planes.t[1], diff, upper);
        const __m512i b2 = LookUpPlane(planes.t[2], diff, upper), b3 = LookUpPlane(planes.t[3], diff, upper);
        const __m512i low01 = _mm512_permutex2var_epi8(b0, bytesLow, b1);
        const __m512i high01 = _mm512_permutex2var_epi8(b0, bytesHigh, b1);
        const __m512i low23 = _mm512_permutex2var_epi8(b2, bytesLow, b3);
        const __m512i high23 = _mm512_permutex2var_epi8(b2, bytesHigh, b3);
        // Pixel 20 shows the path: its low and high byte pairs are word 20 of low01 and of low23,
        // and wordsHigh puts them side by side as float 4 of values[1], which covers pixels 16 to
        // 31.
        const __m512 values[4] = {_mm512_castsi512_ps(_mm512_permutex2var_epi16(low01, wordsLow, low23)),
                                  _mm512_castsi512_ps(_mm512_permutex2var_epi16(low01, wordsHigh, low23)),
                                  _mm512_castsi512_ps(_mm512_permutex2var_epi16(high01, wordsLow, high23)),
                                  _mm512_castsi512_ps(_mm512_permutex2var_epi16(high01, wordsHigh, high23))};
        const __m512 st = _mm512_set1_ps(b.tap[t].weight);
        for (int g = 0; g < 4; ++g) {
            const __m512 w = _mm512_mul_ps(st, values[g]);
            // The neighbours are widened sixteen at a time in pixel order, so that group g lines
            // up with values[g].
            const __m512i vi = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)));
            num[g] = _mm512_fmadd_ps(w, _mm512_cvtepi32_ps(vi), num[g]);
            den[g] = _mm512_add_ps(den[g], w);
        }
    }
    const __m512 half = _mm512_set1_ps(0.5f);
    for (int g = 0; g < 4; ++g) {
        const __m512i q = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(num[g], den[g]), half));
        // This narrowing keeps the element order, so unlike the AVX2 packs it needs no permute
        // afterwards.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 16 * g), _mm512_cvtusepi32_epi8(q));
    }
}

RB_AVX512 void FilterRowsAvx512(Band const& b, int y0, int y1)
{
    PlaneRegs planes;
    for (int k = 0; k < 4; ++k)
        for (int q = 0; q < 4; ++q)
            planes.t[k][q] = _mm512_loadu_si512(b.planes + 256 * k + 64 * q);
    FilterRowsInBlocks<64>(b, y0, y1, [&](const Ipp8u* s, Ipp8u* d, int x) { FilterBlockAvx512(b, planes, s, d, x); });
}

#undef RB_AVX512
#pragma GCC diagnostic pop

// 0 plain, 1 AVX2 with gathers, 2 AVX-512 with byte permutes.
enum Path { kPlain = 0, kAvx2 = 1, kAvx512 = 2 };

// The widest path the processor has within the kernel width limit.
int BestPath()
{
    // The AVX2 and FMA test comes first, so a processor without them takes the plain path whatever
    // else it reports. Since all paths give the same bytes, the choice affects speed only.
    if (ippStandInPlainKernelsForced() || !ipp_standin::HasAvx2Fma())
        return kPlain;
    return ipp_standin::HasAvx512Vbmi() ? kAvx512 : kAvx2;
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
    // The header is read only after the null check. The kernel size must equal the one given to
    // Init, not merely fit in the buffer, because the stored taps belong to exactly that size.
    Tables const& tables = *TablesOf(pBuffer);
    if (tables.magic != kMagic)
        return ippStsBadArgErr;
    if (kernel.width != tables.kernelWidth || kernel.height != tables.kernelHeight)
        return ippStsMaskSizeErr;
    return ippStsNoErr;
}

IppStatus Filter(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize kernelSize,
                 Ipp8u* pBuffer, int path, bool parallel)
{
    const IppStatus st = CheckFilter(pSrc, srcStep, pDst, dstStep, roi, kernelSize, pBuffer);
    if (st != ippStsNoErr)
        return st;
    Tables const& tables = *TablesOf(pBuffer);
    const Tap* taps = TapsOf(pBuffer);
    // The offsets depend on the source step, which Init does not know, so they are made for each
    // call and kept outside the buffer. A failed allocation is turned into a status, and no
    // exception leaves the function from here.
    std::vector<std::ptrdiff_t> offsets;
    try {
        offsets.resize(static_cast<std::size_t>(tables.taps));
    } catch (...) {
        return ippStsNoMemErr;
    }
    for (int t = 0; t < tables.taps; ++t)
        offsets[t] = static_cast<std::ptrdiff_t>(taps[t].dy) * srcStep + taps[t].dx;
    const Band band{pSrc,       srcStep, pDst, dstStep, roi.width, tables.taps, taps, ValuesOf(pBuffer), PlanesOf(pBuffer),
                    offsets.data()};
    // A row's result depends only on the source and the tables, never on another output row, so
    // rows may be split into bands at any point and run at the same time.
    auto rows = [&](int y0, int y1) {
        if (path == kAvx512)
            FilterRowsAvx512(band, y0, y1);
        else if (path == kAvx2)
            FilterRowsAvx2(band, y0, y1);
        else
            FilterRowsPlain(band, y0, y1);
    };
    if (!parallel) {
        rows(0, roi.height);
        return ippStsNoErr;
    }
    // The LL constant makes the product 64-bit, so a wide region does not overflow an int.
    const int grain = ipp_standin::BandGrain(4LL * roi.width);
    return ipp_standin::ParallelBands(roi.height, grain, rows) ? ippStsNoErr : ippStsErr;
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
    // The count assumes every kernel position is a tap, which covers any stepInKernel. A 5 x 5
    // kernel needs 2112 + 25 * 12 = 2412 bytes. The region size is only validated and does not
    // affect the result.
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
    // Written as a negated comparison so that a NaN sigma is refused too. A sigma of zero would
    // divide by zero in the exponents below.
    if (!(valSquareSigma > 0.0f) || !(posSquareSigma > 0.0f) || !std::isfinite(valSquareSigma)
        || !std::isfinite(posSquareSigma) || stepInKernel < 1)
        return ippStsBadArgErr;
    Tables& tables = *TablesOf(pBuffer);
    tables.magic = kMagic;
    tables.kernelWidth = kernelSize.width;
    tables.kernelHeight = kernelSize.height;

    // Two floored weights multiply to 2^-124, still above the smallest normal float, 2^-126. The
    // exponent is computed in double and narrowed once.
    auto weight = [](double exponent) { return std::max(static_cast<float>(std::exp(exponent)), kWeightFloor); };
    float* values = reinterpret_cast<float*>(pBuffer + kValuesOffset);
    Ipp8u* planes = pBuffer + kPlanesOffset;
    for (int diff = 0; diff < 256; ++diff) {
        // With valSquareSigma = 50, a difference of 10 gives exp(-100 / 100), about 0.368; a
        // difference of 0 gives exactly 1.
        values[diff] = weight(-static_cast<double>(diff) * diff / (2.0 * valSquareSigma));
        std::uint32_t bits;
        std::memcpy(&bits, &values[diff], sizeof(bits));
        // Plane 0 gets the lowest byte. The weight 1.0 has the bits 0x3F800000, so its planes hold
        // 00, 00, 80 and 3F in that order.
        for (int k = 0; k < 4; ++k)
            planes[256 * k + diff] = static_cast<Ipp8u>(bits >> (8 * k));
    }

    Tap* taps = TapsOf(pBuffer);
    // Odd sizes are centred; an even size reaches one further to the left and up, so width 4
    // covers dx from -2 to 1.
    const int ax = kernelSize.width / 2, ay = kernelSize.height / 2;
    int n = 0;
    for (int dy = -ay; dy < kernelSize.height - ay; ++dy)
        for (int dx = -ax; dx < kernelSize.width - ax; ++dx) {
            // Only offsets that are multiples of the step from the centre are kept: a 5 x 5 kernel
            // with step 2 has dx and dy in -2, 0, 2 and so 9 taps. Offset 0 passes for any step,
            // which guarantees the centre tap.
            if (dx % stepInKernel != 0 || dy % stepInKernel != 0)
                continue;
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            taps[n++] = Tap{dx, dy, weight(-d2 / (2.0 * posSquareSigma))};
        }
    // Stored last, once the taps are counted; it may be smaller than width times height.
    tables.taps = n;
    return ippStsNoErr;
}

IppStatus ippiFilterBilateral_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                     IppiSize kernelSize, Ipp8u* pBuffer)
{
    return Filter(pSrc, srcStep, pDst, dstStep, roi, kernelSize, pBuffer, BestPath(), true);
}

IppStatus ippStandInFilterBilateralReference_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                                    IppiSize roi, IppiSize kernelSize, Ipp8u* pBuffer)
{
    // Runs the plain loop on the calling thread whatever the processor offers, which gives a
    // result to compare the faster paths with, byte for byte.
    return Filter(pSrc, srcStep, pDst, dstStep, roi, kernelSize, pBuffer, kPlain, false);
}

#pragma GCC pop_options
