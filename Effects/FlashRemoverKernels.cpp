#include "Effects/FlashRemoverKernels.h"

#include "Platform/ipp/ippi_simd.h"

namespace FlashRemoverKernels {

#if RB_HAVE_SSE2

namespace {

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The four 16-bit weights of a pixel's bytes in memory order, as one 64-bit
// pattern: 30, 149, 76, 0 for B, G, R, A; 0, 76, 149, 30 for A, R, G, B.
constexpr long long kWeightsBGRA = 0x0000004C0095001ELL;
constexpr long long kWeightsARGB = 0x001E0095004C0000LL;

// A row's sum as far as whole registers go (*done pixels). Each pixel's bytes
// widened to 16 bits fill a 64-bit lane; multiplied by their weights and
// added in pairs they give two 32-bit partial sums, whose total, shifted
// right by 8, is the pixel's luma.

__attribute__((target("avx512f,avx512bw"))) std::uint64_t RowAvx512(unsigned char const* row, int count, long long weights,
                                                                    int* done)
{
    const __m512i w = _mm512_set1_epi64(weights), low = _mm512_set1_epi64(0xFFFFFFFFLL);
    __m512i acc = _mm512_setzero_si512();
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m512i m = _mm512_madd_epi16(_mm512_cvtepu8_epi16(ipp_standin::Load256(row + 4 * x)), w);
        const __m512i s = _mm512_and_si512(_mm512_add_epi32(m, _mm512_srli_epi64(m, 32)), low);
        acc = _mm512_add_epi64(acc, _mm512_srli_epi64(s, 8));
    }
    *done = x;
    return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(acc));
}

__attribute__((target("avx2"))) std::uint64_t RowAvx2(unsigned char const* row, int count, long long weights, int* done)
{
    const __m256i w = _mm256_set1_epi64x(weights), low = _mm256_set1_epi64x(0xFFFFFFFFLL);
    __m256i acc = _mm256_setzero_si256();
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m256i m = _mm256_madd_epi16(_mm256_cvtepu8_epi16(ipp_standin::Load(row + 4 * x)), w);
        const __m256i s = _mm256_and_si256(_mm256_add_epi32(m, _mm256_srli_epi64(m, 32)), low);
        acc = _mm256_add_epi64(acc, _mm256_srli_epi64(s, 8));
    }
    *done = x;
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

#pragma GCC diagnostic pop

}  // namespace

bool SumLuma8u(unsigned char const* pixels, std::ptrdiff_t stepBytes, int width, int height, bool alphaFirst,
               std::uint64_t* sum)
{
    const bool wide = ipp_standin::HasAvx512bw();
    if (!ipp_standin::UseSimd() || !(wide || ipp_standin::HasAvx2()) || !pixels || !sum)
        return false;
    const long long weights = alphaFirst ? kWeightsARGB : kWeightsBGRA;
    const int r = alphaFirst ? 1 : 2, g = alphaFirst ? 2 : 1, b = alphaFirst ? 3 : 0;
    std::uint64_t total = 0;
    for (int y = 0; y < height; ++y) {
        unsigned char const* row = pixels + stepBytes * y;
        int x = 0;
        total += wide ? RowAvx512(row, width, weights, &x) : RowAvx2(row, width, weights, &x);
        for (; x < width; ++x) {
            unsigned char const* p = row + 4 * x;
            total += (76u * p[r] + 149u * p[g] + 30u * p[b]) >> 8;
        }
    }
    *sum = total;
    return true;
}

#else

bool SumLuma8u(unsigned char const*, std::ptrdiff_t, int, int, bool, std::uint64_t*) { return false; }

#endif

}  // namespace FlashRemoverKernels
