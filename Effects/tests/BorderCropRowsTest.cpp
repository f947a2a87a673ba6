// Edge Trim's row kernels against their plain twins, bit for bit: every
// pixel type, row lengths around the vector widths, starts off their
// alignment, streaming stores asked for or not, and float samples that are
// NaNs, infinities, negative zeros or beyond [0, 1].
#include "Effects/BorderCropRows.h"
#include "Platform/ipp/ippi_simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// True only when the build has the SSE2 code and the running machine passes both checks, so the
// answer can differ between machines for the same binary. The typed test asks this before any
// comparison.
bool HaveVectorForms()
{
#if RB_HAVE_SSE2
    return ipp_standin::UseSimd() && ipp_standin::HasAvx2();
#else
    return false;
#endif
}

// Pixels in a buffer with room to start a row 0 to 3 pixels past a 64-byte
// boundary.
template <class Pixel>
struct Pixels {
    // Aligning the start can use up to 63 bytes, which the extra 64 cover. The largest offset of 3
    // plus the four pixels after the row needs count + 7 pixels, within the count + 8 reserved.
    // The vector starts zeroed, so bytes no kernel touches are equal in two buffers; Around relies
    // on that.
    explicit Pixels(int count) : storage((static_cast<std::size_t>(count) + 8) * sizeof(Pixel) + 64) {}
    Pixel* at(int offset)
    {
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        // Rounds the address up to a multiple of 64: 130 becomes 193 / 64 * 64 = 192, and 128
        // stays 128. The offset is then added in pixels, not bytes. The pointer is valid only as
        // long as this object's storage.
        return reinterpret_cast<Pixel*>((base + 63) / 64 * 64) + offset;
    }
    // The bytes from the aligned start to four pixels past offset + count.
    std::vector<unsigned char> Around(int offset, int count)
    {
        // Starts at the boundary rather than at the row, so the pixels skipped by the offset are
        // included and a write before the row shows too. For offset 3 and count 5 it copies 12
        // pixels.
        const unsigned char* from = reinterpret_cast<const unsigned char*>(at(0));
        return std::vector<unsigned char>(from, from + (offset + count + 4) * sizeof(Pixel));
    }
    std::vector<unsigned char> storage;
};

float Special(std::mt19937& random)
{
    // Eight of the twelve outcomes are unusual values, leaving a third of the samples ordinary.
    // Those run from 0 to 1 inclusive, since 999 / 999 is 1.
    switch (random() % 12) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return -std::numeric_limits<float>::quiet_NaN();
    case 2: return std::numeric_limits<float>::infinity();
    case 3: return -std::numeric_limits<float>::infinity();
    case 4: return -0.0f;
    case 5: return 3.0e35f;
    case 6: return -0.5f;
    case 7: return 1.75f;
    default: return static_cast<float>(random() % 1000) / 999.0f;
    }
}

template <class Pixel>
void Fill(Pixel* p, int count, std::mt19937& random, bool special)
{
    for (int i = 0; i < count; ++i) {
        // The type of alpha decides for all four channels. Byte pixels ignore the special flag, so
        // their special passes are just further random rows.
        if constexpr (std::is_same<decltype(Pixel::alpha), float>::value) {
            const auto value = [&] { return special ? Special(random) : static_cast<float>(random() % 1000) / 999.0f; };
            p[i].red = value();
            p[i].green = value();
            p[i].blue = value();
            p[i].alpha = value();
        } else {
            p[i].red = static_cast<unsigned char>(random());
            p[i].green = static_cast<unsigned char>(random());
            p[i].blue = static_cast<unsigned char>(random());
            p[i].alpha = static_cast<unsigned char>(random());
        }
    }
}

// A mask row as the feather draws it: full and empty stretches with ramps.
template <class S>
std::vector<S> MaskOf(int count, std::mt19937& random)
{
    // The eight extra entries are filled as well, so a count of 0 still gives a non-empty vector
    // with usable data.
    std::vector<S> m(static_cast<std::size_t>(count) + 8);
    for (std::size_t i = 0; i < m.size(); ++i) {
        // Each entry is drawn on its own: a quarter are forced to 0, a quarter to full, and the
        // other half take a random level from 0 to 255. Float masks map the same levels onto 0 to
        // 1.
        const unsigned k = random() % 4;
        const unsigned level = k == 0 ? 0u : k == 1 ? 255u : static_cast<unsigned>(random() % 256);
        if constexpr (std::is_same<S, float>::value)
            m[i] = k == 1 ? 1.0f : static_cast<float>(level) / 255.0f;
        else
            m[i] = static_cast<S>(level);
    }
    return m;
}

template <class Pixel>
bool SameBytes(const Pixel* a, const Pixel* b, int count)
{
    // Comparing memory instead of values lets identical NaNs match and tells -0 from +0; comparing
    // floats with == would do the reverse on both.
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(Pixel)) == 0;
}

template <class Pixel>
std::string Name()
{
    return std::is_same<Pixel, VideoSample>::value          ? "BGRA8"
           : std::is_same<Pixel, VideoSampleSwapped>::value ? "ARGB8"
           : std::is_same<Pixel, VideoSampleFloat>::value   ? "BGRA32F"
                                                            : "ARGB32F";
}

// Lengths sit on and either side of 4, 8 and 16. The longer ones leave a remainder after whole
// blocks: 33 is 2 * 16 + 1, and 70 is 4 * 16 + 6. Zero checks that an empty row writes nothing.
const int kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 70};

template <class Pixel>
void CompareTransparent()
{
    using S = decltype(Pixel::alpha);
    // The fixed seed and the use of raw generator output make each run see the same rows, so a
    // failure can be repeated.
    std::mt19937 random(11);
    for (int count : kCounts)
        for (int offset : {0, 1, 3})
            for (bool spread : {false, true})
                for (bool stream : {false, true})
                    for (bool special : {false, true}) {
                        SCOPED_TRACE(Name<Pixel>() + " count " + std::to_string(count) + " offset "
                                     + std::to_string(offset) + (spread ? " spread" : "") + (stream ? " stream" : "")
                                     + (special ? " special" : ""));
                        Pixels<Pixel> colour(count), alpha(count), fast(count), plain(count);
                        // One pixel more than the row is filled, so even a count of 0 has a
                        // defined first colour. Colour stays on the boundary while alpha and the
                        // destination move with the offset.
                        Fill(colour.at(0), count + 1, random, special);
                        Fill(alpha.at(offset), count, random, special);
                        const std::vector<S> mask = MaskOf<S>(count, random);
                        BorderCropRows::Transparent(colour.at(0), spread, alpha.at(offset), mask.data(), fast.at(offset),
                                                    count, stream);
                        BorderCropRows::TransparentPlain(colour.at(0), spread, alpha.at(offset), mask.data(),
                                                         plain.at(offset), count);
                        EXPECT_TRUE(SameBytes(fast.at(offset), plain.at(offset), count));
                        // The rows were compared just above, so if only this fails, the difference
                        // lies in the pixels around them.
                        EXPECT_TRUE(fast.Around(offset, count) == plain.Around(offset, count)) << "written beyond the row";
                    }
}

template <class Pixel>
void CompareOpaque()
{
    std::mt19937 random(12);
    // The position -1 means no unusual sample, and it is the only pass for a count of 0. Later
    // positions step by 1 + count / 4: a count of 8 gives -1, 2 and 5.
    for (int count : kCounts)
        for (int offset : {0, 1, 3})
            for (bool stream : {false, true})
                for (int unusual = -1; unusual < count; unusual += 1 + count / 4) {
                    SCOPED_TRACE(Name<Pixel>() + " count " + std::to_string(count) + " offset "
                                 + std::to_string(offset) + (stream ? " stream" : "") + " unusual at "
                                 + std::to_string(unusual));
                    Pixels<Pixel> src(count), fast(count), plain(count);
                    Fill(src.at(offset), count, random, false);
                    bool ordinary = true;
                    if constexpr (std::is_same<decltype(Pixel::alpha), float>::value) {
                        // Negative zeros pass as numbers; one sample beyond
                        // them does not.
                        for (int i = 0; i < count; i += 3)
                            src.at(offset)[i].green = -0.0f;
                        if (unusual >= 0) {
                            const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                                                    -std::numeric_limits<float>::infinity(), 2.0e30f};
                            // The position also picks the value: with a count of 5, position 1
                            // gets minus infinity and position 3 a NaN. The finite 2.0e30 must be
                            // refused as well.
                            src.at(offset)[unusual].red = values[unusual % 3];
                            ordinary = false;
                        }
                    }
                    const bool a = BorderCropRows::Opaque(src.at(offset), fast.at(offset), count, stream);
                    const bool b = BorderCropRows::OpaquePlain(src.at(offset), plain.at(offset), count);
                    // Each result is held to the expected answer rather than to the other, so a
                    // mistake shared by both forms still fails. The bytes must agree even when the
                    // answer is false.
                    EXPECT_EQ(a, ordinary);
                    EXPECT_EQ(b, ordinary);
                    EXPECT_TRUE(SameBytes(fast.at(offset), plain.at(offset), count));
                    EXPECT_TRUE(fast.Around(offset, count) == plain.Around(offset, count)) << "written beyond the row";
                    if constexpr (std::is_same<decltype(Pixel::alpha), float>::value) {
                        // signbit is needed because -0.0f == 0.0f is true. Green is checked even
                        // in rows whose red holds the unusual value.
                        for (int i = 0; i < count; i += 3)
                            EXPECT_FALSE(std::signbit(fast.at(offset)[i].green)) << "a negative zero is +0 after the blend";
                    }
                }
}

template <class Pixel>
void CompareOverlay()
{
    using S = decltype(Pixel::alpha);
    std::mt19937 random(13);
    for (int count : kCounts)
        for (int start : {0, 1, 2, 4})
            for (int left : {0, 3, 6})
                for (bool special : {false, true}) {
                    // Clamping keeps the start within the row: count 1 with start 4 gives an empty
                    // range. The right edge mirrors the left but never falls below it: count 9
                    // with left 3 gives 5, while count 5 with left 3 gives 3 instead of 1.
                    const int x0 = std::min(start, count), right = std::max(left, count - 1 - left);
                    SCOPED_TRACE(Name<Pixel>() + " count " + std::to_string(count) + " from " + std::to_string(x0)
                                 + " image " + std::to_string(left) + ".." + std::to_string(right)
                                 + (special ? " special" : ""));
                    Pixels<Pixel> r(count), s(count), under(count), underCopy(count), e(count), fast(count), plain(count);
                    Fill(r.at(0), count + 1, random, special);
                    Fill(s.at(0), count, random, special);
                    Fill(under.at(0), count, random, special);
                    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
                    // Each form gets its own copy of this row, so nothing the first call does to
                    // it can reach the second. Copying bytes keeps NaN bit patterns exact.
                    std::memcpy(static_cast<void*>(underCopy.at(0)), under.at(0), bytes);
                    // Both destinations begin as the same source row, and the comparison starts at
                    // pixel 0, so it also covers the pixels before x0.
                    std::memcpy(static_cast<void*>(fast.at(0)), s.at(0), bytes);
                    std::memcpy(static_cast<void*>(plain.at(0)), s.at(0), bytes);
                    const std::vector<S> mask = MaskOf<S>(count, random);
                    BorderCropRows::Overlay(r.at(0), left, right, mask.data(), under.at(0), s.at(0), e.at(0), fast.at(0),
                                            x0, count);
                    BorderCropRows::OverlayPlain(r.at(0), left, right, mask.data(), underCopy.at(0), s.at(0), e.at(0),
                                                 plain.at(0), x0, count);
                    EXPECT_TRUE(SameBytes(fast.at(0), plain.at(0), count));
                    EXPECT_TRUE(fast.Around(0, count) == plain.Around(0, count)) << "written beyond the row";
                }
}

template <class Pixel>
class EdgeTrimRows : public testing::Test {};

using PixelTypes = testing::Types<VideoSample, VideoSampleSwapped, VideoSampleFloat, VideoSampleSwappedFloat>;
TYPED_TEST_SUITE(EdgeTrimRows, PixelTypes);

TYPED_TEST(EdgeTrimRows, VectorFormsGiveThePlainTwinsBytes)
{
    // The skip returns from the test body, so the run is reported as skipped instead of passing
    // with nothing compared.
    if (!HaveVectorForms())
        GTEST_SKIP() << "no AVX2 here: only the plain twins run";
    CompareTransparent<TypeParam>();
    CompareOpaque<TypeParam>();
    CompareOverlay<TypeParam>();
}

}  // namespace
