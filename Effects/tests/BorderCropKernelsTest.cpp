// Edge Trim's feathered styles in one pass against their plain twins, which
// draw the mask in scratch frames and blend frame by frame: the same bytes
// for every layout, frame size, crop, feather and field setting, with float
// samples beyond [0, 1], negative zeros, infinities and NaNs too; and the
// blurred rectangle's profiles against a real blur of the rectangle.
#include "Effects/BorderCrop.h"
#include "Effects/BorderCropKernels.h"
#include "Processors/Blur.h"
#include "Processors/Copy.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using rbtest::TestFrame;

namespace {

// The rectangle as the render computes it from the two crop values.
tagRECT Kept(int width, int height, float horiz, float vert)
{
    // A crop value of 1 takes a tenth of the frame off each of the two opposite sides; 0 keeps the
    // whole frame.
    const float hc = 0.1f * horiz, vc = 0.1f * vert;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Adding 0.5 before the cast rounds to the nearest pixel, since none of these values is
    // negative. Right and bottom are exclusive. For 23 x 17 with both crops 0.75, hc and vc are
    // 0.075: left 1.725 gives 2, top 1.275 gives 1, right 21.275 gives 21 and bottom 15.725 gives
    // 16.
    return {static_cast<int32_t>(0.5f + w * hc), static_cast<int32_t>(0.5f + h * vc),
            static_cast<int32_t>((1.0f - hc) * w + 0.5f), static_cast<int32_t>((1.0f - vc) * h + 0.5f)};
}

// The first pixel that differs, for the failure message.
std::string FirstDifference(TestFrame const& a, TestFrame const& b)
{
    // Samples are compared as raw bytes, so 0.0 and -0.0 differ while two NaNs with the same bits
    // match. The printed values may therefore look equal. Offsets come from each frame's own
    // stride, and row padding is never looked at.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::memcmp(a.data() + y * a.stride() + x * a.depth() + c * a.SampleSize(),
                                b.data() + y * b.stride() + x * b.depth() + c * b.SampleSize(),
                                static_cast<std::size_t>(a.SampleSize()))
                    != 0)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") sample " + std::to_string(c) + ": "
                           + std::to_string(a.Get(x, y, c)) + " against " + std::to_string(b.Get(x, y, c));
    return "none";
}

// What a float picture holds besides samples in [0, 1] and beyond (which the
// scaled crop clamps): nothing, negative zeros, or infinities, NaNs and
// negative zeros.
enum class Extra { None, NegativeZeros, Special };

// Fills the picture from the seed, then overwrites a regular scatter of float samples. Byte frames
// return early, so extra has no effect on them.
void Draw(TestFrame& f, unsigned seed, Extra extra)
{
    const bool special = extra == Extra::Special;
    f.FillRandom(seed);
    if (!f.isFloat())
        return;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            for (int c = 0; c < 4; ++c) {
                // As 7 and 23 share no factor, 23 neighbouring pixels of a row take every value of
                // k once for a given channel. With seed 0, row 0 and channel 0, x = 0 gives k = 0
                // (a sample below 0) and x = 10 gives 70 % 23 = 1 (a sample above 1).
                const int k = (x * 7 + y * 13 + c * 5 + static_cast<int>(seed)) % 23;
                // The values outside [0, 1] go into float pictures whatever extra says. They use
                // up k = 0 and 1, so the k < 4 test below reaches only 2 and 3.
                if (k == 0)
                    f.Set(x, y, c, -0.25 - 0.01 * x);
                else if (k == 1)
                    f.Set(x, y, c, 1.5 + 0.01 * y);
                else if (special && k == 2)
                    f.Set(x, y, c, (x + y) % 2 ? std::numeric_limits<double>::infinity() : -0.0);
                else if (extra == Extra::NegativeZeros && k < 4)
                    f.Set(x, y, c, -0.0);
                else if (special && k == 3)
                    f.Set(x, y, c, std::numeric_limits<double>::quiet_NaN());
            }
}

struct Size {
    int width, height;
};

// Runs both forms of each style on the same source and compares the results bit for bit, so a
// change to the rounding or order of operations in one form has to be matched in the other.
TEST(EdgeTrimOnePass, SameBytesAsThePlainSteps)
{
    // The lists multiply to 7 sizes x 4 formats x 4 crops x 8 feathers x 2 field settings x 2
    // styles = 3584 cases, so one more entry in any list adds hundreds of renders.
    const Size sizes[] = {{3, 3}, {4, 7}, {5, 5}, {6, 4}, {23, 17}, {64, 9}, {97, 61}};
    const float crops[][2] = {{0.0f, 0.0f}, {0.75f, 0.75f}, {1.0f, 0.3f}, {0.2f, 1.0f}};
    // The feathers cover none, values just below and at 1, fractions, one far larger than any
    // frame side here, and NaN, for which the two forms must still agree.
    const float feathers[] = {0.0f, 0.9f, 1.0f, 2.7f, 6.0f, 45.0f, 2500.0f, std::nanf("")};
    const PixelFormat formats[] = {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F};
    int compared = 0;
    for (Size const& size : sizes)
        for (PixelFormat format : formats)
            for (auto const& crop : crops)
                for (float feather : feathers)
                    for (bool field : {false, true})
                        for (bool transparent : {false, true}) {
                            const tagRECT rect = Kept(size.width, size.height, crop[0], crop[1]);
                            SCOPED_TRACE(testing::Message()
                                         << size.width << "x" << size.height << " format " << format << " rect "
                                         << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom
                                         << " feather " << feather << (field ? " field" : "")
                                         << (transparent ? " Transparent" : " Overlay"));
                            TestFrame src(size.width, size.height, format);
                            // The seed depends on width and format only, so cases that differ in
                            // crop, field or style share a picture. Special samples are tied to
                            // feather 2.7 and negative zeros to 6.0; NaN equals neither and gets
                            // Extra::None.
                            Draw(src, static_cast<unsigned>(size.width * 31 + format),
                                 feather == 2.7f ? Extra::Special : feather == 6.0f ? Extra::NegativeZeros : Extra::None);
                            TestFrame fast(size.width, size.height, format), plain(size.width, size.height, format);
                            // Both destinations start with the same noise: a pixel that neither
                            // form writes still compares equal, while one written by a single form
                            // shows up as a difference.
                            fast.FillRandom(7);
                            plain.FillRandom(7);
                            // Asked only to count the cases that can take the one pass; the
                            // comparison below is made either way.
                            const bool fits = BorderCropKernels::Fits(src, fast, rect);
                            const bool a = transparent
                                               ? CBorderCrop::Transparent(src, fast, rect, feather, field, nullptr)
                                               : CBorderCrop::Overlay(src, fast, rect, feather, field, nullptr);
                            const bool b = transparent
                                               ? CBorderCrop::TransparentPlain(src, plain, rect, feather, field, nullptr)
                                               : CBorderCrop::OverlayPlain(src, plain, rect, feather, field, nullptr);
                            // Success itself is not required, only that both forms report the same
                            // result.
                            EXPECT_EQ(a, b);
                            EXPECT_TRUE(fast.PixelBytes() == plain.PixelBytes()) << FirstDifference(fast, plain);
                            EXPECT_TRUE(fast.SentinelsIntact());
                            // Without this count the test would still pass if Fits refused
                            // everything and plain steps were compared with plain steps.
                            compared += fits ? 1 : 0;
                        }
    // Nearly every case takes the one pass (a 3 x 3 frame with a crop of 1
    // keeps no image to extend).
    EXPECT_GT(compared, 1700);
}

// The profiles give what CBlur::Process leaves in a frame holding the
// rectangle, bytes and floats, whatever the sizes.
TEST(EdgeTrimOnePass, BlurredRectangleIsTheBlurOfTheRectangle)
{
    struct Shape {
        int width, height;
        tagRECT rect;
        float sizeX, sizeY;
    };
    // The shapes include a rectangle filling the frame, one a single row high, one a single column
    // wide, a size below 1 and sizes far beyond the frame.
    const Shape shapes[] = {
        {20, 14, {3, 2, 17, 12}, 5.0f, 3.0f},  {20, 14, {0, 0, 20, 14}, 9.5f, 12.0f}, {4, 4, {1, 1, 3, 3}, 3.0f, 3.0f},
        {9, 30, {2, 8, 7, 9}, 40.0f, 2.0f},    {33, 6, {5, 0, 6, 6}, 2.0f, 100.0f},    {7, 7, {1, 1, 6, 6}, 0.5f, 4.0f},
        {64, 40, {10, 6, 54, 34}, 1000.0f, 17.0f},
    };
    for (Shape const& s : shapes)
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " sizes " << s.sizeX << ", " << s.sizeY
                                            << " format " << format);
            TestFrame frame(s.width, s.height, format);
            frame.Fill([&](int x, int y, int) {
                // Right and bottom are exclusive: {3, 2, 17, 12} fills columns 3 to 16 and rows 2
                // to 11. The channel is ignored, so all four hold the same mask and reading
                // channel 0 later is enough.
                const bool in = x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom;
                return in ? (frame.isFloat() ? 1.0 : 255.0) : 0.0;
            });
            // The blur runs in place, so from here on the frame holds the expected values.
            ASSERT_TRUE(Processors::CBlur().Process(frame, frame, s.sizeX, s.sizeY, nullptr, false));
            Processors::CBlurredRectangle profiles;
            ASSERT_TRUE(profiles.Prepare(s.width, s.height, s.rect, s.sizeX, s.sizeY));
            for (int y = 0; y < s.height; ++y) {
                std::vector<unsigned char> bytes(static_cast<std::size_t>(s.width));
                std::vector<float> floats(static_cast<std::size_t>(s.width));
                // The pointer type selects the byte or float form of the row; each buffer must
                // have room for a full frame width.
                profiles.Row(y, bytes.data());
                profiles.Row(y, floats.data());
                for (int x = 0; x < s.width; ++x) {
                    // Equality is exact for floats too, with no tolerance. ASSERT ends the test at
                    // the first wrong sample instead of reporting each one.
                    if (frame.isFloat())
                        ASSERT_EQ(static_cast<float>(frame.Get(x, y, 0)), floats[static_cast<std::size_t>(x)])
                            << "(" << x << ", " << y << ")";
                    else
                        ASSERT_EQ(frame.Get(x, y, 0), bytes[static_cast<std::size_t>(x)]) << "(" << x << ", " << y << ")";
                }
            }
        }
}

// Rows said to be alike hold the same samples, and the rows well inside the
// rectangle and well outside it are alike: the one-pass forms compute each
// run of alike rows once.
TEST(EdgeTrimOnePass, AlikeRowsHoldTheSameSamples)
{
    // Sizes below 1, rectangles away from the frame's edges and one covering it entirely are all
    // represented in the list below.
    struct Shape {
        int width, height;
        tagRECT rect;
        float sizeX, sizeY;
    };
    const Shape shapes[] = {{40, 30, {4, 3, 36, 27}, 3.0f, 3.0f}, {40, 30, {4, 3, 36, 27}, 0.5f, 0.5f},
                            {25, 40, {2, 10, 23, 30}, 7.0f, 5.5f}, {16, 12, {0, 0, 16, 12}, 40.0f, 9.0f}};
    for (Shape const& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " sizes " << s.sizeX << ", " << s.sizeY);
        Processors::CBlurredRectangle profiles;
        ASSERT_TRUE(profiles.Prepare(s.width, s.height, s.rect, s.sizeX, s.sizeY));
        const auto rows = [&](int y) {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(s.width));
            std::vector<float> floats(static_cast<std::size_t>(s.width));
            profiles.Row(y, bytes.data());
            profiles.Row(y, floats.data());
            return std::make_pair(bytes, floats);
        };
        int alike = 0;
        // Goes through ordered pairs, including a row with itself. Only a positive answer is
        // checked: SameRows may say no for rows that happen to be equal, but a wrong yes would
        // make a caller reuse the wrong row.
        for (int a = 0; a < s.height; ++a)
            for (int b = 0; b < s.height; ++b)
                if (profiles.SameRows(a, b)) {
                    ++alike;
                    const auto ra = rows(a), rb = rows(b);
                    // The floats are compared by their bits, 4 bytes each, so a difference in the
                    // sign of a zero counts.
                    EXPECT_TRUE(ra.first == rb.first && std::memcmp(ra.second.data(), rb.second.data(), ra.second.size() * 4) == 0)
                        << "rows " << a << " and " << b;
                }
        // For the first shape this is (3 + 27) / 2 = 15, so rows 15 and 16 must be reported alike.
        const int middle = (s.rect.top + s.rect.bottom) / 2;
        EXPECT_TRUE(profiles.SameRows(middle, middle + 1));
        // Rows matching themselves account for at most s.height pairs, 30 for the first shape, so
        // a larger count proves that distinct rows were matched.
        EXPECT_GT(alike, s.height);
    }
}

// Prepare has to return false for a rectangle that leaves the frame or is empty.
TEST(EdgeTrimOnePass, RectanglesOutsideTheFrameAreRefused)
{
    Processors::CBlurredRectangle profiles;
    // In a 10 x 8 frame these are, in turn, a left edge below 0, a right edge past the width, left
    // equal to right, and top below bottom.
    for (tagRECT r : {tagRECT{-1, 0, 5, 5}, tagRECT{0, 0, 11, 5}, tagRECT{3, 0, 3, 5}, tagRECT{0, 4, 5, 2}})
        EXPECT_FALSE(profiles.Prepare(10, 8, r, 3.0f, 3.0f));
    // A frame without width is refused as well, even though the rectangle does not leave it.
    EXPECT_FALSE(profiles.Prepare(0, 8, tagRECT{0, 0, 0, 8}, 3.0f, 3.0f));
}

// Frames sharing memory, or of two layouts, take the plain steps.
TEST(EdgeTrimOnePass, FitsOnlyFramesApartOfOneLayout)
{
    TestFrame a(16, 12, PixelFormatBGRA8), b(16, 12, PixelFormatBGRA8), c(16, 12, PixelFormatARGB8);
    const tagRECT rect{2, 1, 14, 11};
    EXPECT_TRUE(BorderCropKernels::Fits(a, b, rect));
    EXPECT_FALSE(BorderCropKernels::Fits(a, a, rect));
    EXPECT_FALSE(BorderCropKernels::Fits(a, c, rect));
    // A second frame object laid over the whole of a: comparing the objects' addresses would not
    // reveal the overlap, the pixel memory has to be compared.
    CFrame inner;
    ASSERT_TRUE(inner.Init(a.frame(), 0, 0, 16, 12, false));
    EXPECT_FALSE(BorderCropKernels::Fits(a, &inner, rect));
    EXPECT_FALSE(BorderCropKernels::Fits(a, b, tagRECT{8, 1, 14, 11}));  // no image left to extend
}

}  // namespace
