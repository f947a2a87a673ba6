// The frame service over FrameParams records: the operations the host plug-in
// uses around every render, the resizes with their rectangle checks, the
// flips and the YUY2 pair.
#include "Effects/FrameProcessor.h"

#include "Platform/ipp/ippi_resize.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using rbtest::TestFrame;

namespace {

class FrameProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { m_fp = new FrameProcessor(); }
    void TearDown() override { EXPECT_EQ(m_fp->Release(), 0u); }
    FrameProcessor* m_fp = nullptr;
};

// A record of the frame whose row 0 is its highest-addressed row.
FrameParams BottomUp(TestFrame& f)
{
    FrameParams p = f.params();
    p.data = f.data() + static_cast<std::ptrdiff_t>(f.height() - 1) * f.stride();
    p.stride = -f.stride();
    return p;
}

TEST_F(FrameProcessorTest, QueryInterface)
{
    void* out = &out;
    EXPECT_EQ(m_fp->QueryInterface(IID_FrameProcessor, nullptr), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(m_fp->QueryInterface(IID_VideoEffect, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
    for (_GUID const& id : {IID_IUnknown, IID_FrameProcessor}) {
        ASSERT_EQ(m_fp->QueryInterface(id, &out), 0);
        EXPECT_EQ(out, static_cast<IFrameProcessor*>(m_fp));
        EXPECT_EQ(m_fp->Release(), 1u);
    }
}

TEST_F(FrameProcessorTest, NullRecordsFail)
{
    TestFrame f(4, 3, 0);
    FrameParams p = f.params();
    tagRECT r = {0, 0, 1, 1};
    unsigned order[4] = {0, 1, 2, 3};
    float thresholds[4] = {0, 0, 0, 0};
    EXPECT_FALSE(m_fp->Copy(nullptr, &p));
    EXPECT_FALSE(m_fp->Resize(&p, nullptr, 0));
    EXPECT_FALSE(m_fp->ResizeCrop(&p, nullptr, &p, 0));
    EXPECT_FALSE(m_fp->ResizeCrop(nullptr, &r, &p, 0));
    EXPECT_FALSE(m_fp->AlphaBlend(&p, &p, nullptr, false));
    EXPECT_FALSE(m_fp->SwapChannels(nullptr, order));
    EXPECT_FALSE(m_fp->SwapChannels(&p, nullptr));
    EXPECT_FALSE(m_fp->FlipFrame(nullptr));
    EXPECT_FALSE(m_fp->FlipFrame(&p, nullptr));
    EXPECT_FALSE(m_fp->ThresholdLTInPlace(&p, nullptr));
    EXPECT_FALSE(m_fp->ThresholdLTInPlace(nullptr, thresholds));
    EXPECT_FALSE(m_fp->YUY2ToRGBA(nullptr, &p, 255, nullptr));
    EXPECT_FALSE(m_fp->RGBAToYUY2(&p, nullptr, nullptr));
}

// The host composites its result over the layer below in place: dst is also
// the layer on top.
TEST_F(FrameProcessorTest, AlphaBlendInPlace)
{
    for (int format : {0, 1, 3, 4}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const bool isFloat = format >= 3;
        const double one = isFloat ? 1.0 : 255.0;
        const int a = (format == 1 || format == 4) ? 0 : 3;  // alpha's position
        TestFrame top(4, 3, format), below(4, 3, format);
        // Opaque columns 0-1 and transparent columns 2-3 on top; an opaque
        // layer below.
        top.Fill([&](int x, int y, int c) { return c == a ? (x < 2 ? one : 0.0) : (isFloat ? 0.25 : 64.0); });
        below.Fill([&](int x, int y, int c) { return c == a ? one : (isFloat ? 0.75 : 192.0); });
        FrameParams d = top.params(), u = below.params();
        ASSERT_TRUE(m_fp->AlphaBlend(&d, &d, &u, false));
        EXPECT_TRUE(rbtest::FrameMatches(top, {0, 0, 4, 3}, [&](int x, int, int c) {
            if (c == a)
                return one;
            return x < 2 ? (isFloat ? 0.25 : 64.0) : (isFloat ? 0.75 : 192.0);
        }));
        EXPECT_TRUE(top.SentinelsIntact());
    }
}

// The title matte: the source's alpha becomes the inverted alpha of the matte.
TEST_F(FrameProcessorTest, TitleMatteSequence)
{
    for (int format : {0, 3}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const double one = format == 3 ? 1.0 : 255.0;
        TestFrame src(4, 3, format), matte(4, 3, format);
        src.Fill([&](int x, int y, int c) { return (x + y + c) * one / 8.0; });
        matte.Fill([&](int x, int y, int c) { return c == 3 ? (x * 3 + y) * one / 12.0 : one; });
        FrameParams s = src.params(), m = matte.params();
        ASSERT_TRUE(m_fp->CopyChannel(&m, &s, 3, 3));
        ASSERT_TRUE(m_fp->InvertChannel(&s, 3));
        EXPECT_TRUE(rbtest::FrameMatches(src, {0, 0, 4, 3}, [&](int x, int y, int c) {
            if (c == 3)
                return one - (x * 3 + y) * one / 12.0;
            return (x + y + c) * one / 8.0;
        }, format == 3 ? 1e-6 : 1.0));
    }
}

TEST_F(FrameProcessorTest, ResizeCropScalesTheRectangle)
{
    TestFrame src(100, 50, 0), dst(200, 100, 0);
    src.Fill([](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) % 256; });
    FrameParams s = src.params(), d = dst.params();
    tagRECT r = {0, 0, 99, 49};
    ASSERT_TRUE(m_fp->ResizeCrop(&s, &r, &d, 0));
    EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, 200, 100}, [&](int x, int y, int c) { return src.Get(x / 2, y / 2, c); }));
    EXPECT_TRUE(dst.SentinelsIntact());
}

// A float source region starts left * 16 bytes into row top.
TEST_F(FrameProcessorTest, ResizeCropFloatOffset)
{
    for (int format : {3, 4}) {
        TestFrame src(8, 6, format), dst(4, 3, format);
        src.Fill([](int x, int y, int c) { return x * 0.1 + y * 0.01 + c * 0.001; });
        FrameParams s = src.params(), d = dst.params();
        tagRECT r = {2, 1, 5, 3};
        ASSERT_TRUE(m_fp->ResizeCrop(&s, &r, &d, 0));
        EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, 4, 3},
                                         [&](int x, int y, int c) { return src.Get(x + 2, y + 1, c); }, 1e-6));
    }
}

// Rectangles that do not lie inside the source are refused; nothing is
// read outside the source and the destination is not written.
TEST_F(FrameProcessorTest, ResizeCropChecksTheRectangle)
{
    TestFrame src(8, 6, 0), dst(4, 3, 0);
    src.FillRandom(3);
    dst.Fill([](int, int, int) { return 9.0; });
    const auto before = dst.Snapshot();
    FrameParams s = src.params(), d = dst.params();
    const tagRECT bad[] = {{-1, 0, 3, 2}, {0, -1, 3, 2}, {0, 0, 8, 2}, {0, 0, 3, 6}, {3, 0, 2, 2}, {0, 3, 3, 2}};
    for (tagRECT r : bad) {
        EXPECT_FALSE(m_fp->ResizeCrop(&s, &r, &d, 1)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 0, 0}));
    }
    tagRECT one = {7, 5, 7, 5};
    EXPECT_TRUE(m_fp->ResizeCrop(&s, &one, &d, 1));
    EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, 4, 3}, [&](int, int, int c) { return src.Get(7, 5, c); }));
}

// Rows are taken as the records give them, bottom-up records included; float
// frames resize as float.
TEST_F(FrameProcessorTest, ResizeRecords)
{
    for (int format : {0, 3}) {
        const double scale = format == 3 ? 1.0 / 255.0 : 1.0;
        TestFrame src(5, 4, format), dst(5, 4, format);
        src.Fill([&](int x, int y, int c) { return ((x * 40 + y * 60 + c * 10) % 256) * scale; });
        FrameParams s = BottomUp(src), d = dst.params();
        ASSERT_TRUE(m_fp->Resize(&s, &d, 0));
        EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, 5, 4},
                                         [&](int x, int y, int c) { return src.Get(x, 3 - y, c); }, 1e-6));
    }
    TestFrame bytes(5, 4, 0), floats(5, 4, 3);
    FrameParams b = bytes.params(), f = floats.params();
    EXPECT_FALSE(m_fp->Resize(&b, &f, 1));
}

// The host's codes pick the kernels (0 nearest, 2 cubic, anything else
// linear); the whole source is resized by dst/src along each axis. A
// bottom-up source gives the same picture, read in its own row order.
TEST_F(FrameProcessorTest, ResizeKernelsAndRowOrder)
{
    const struct {
        int code;
        int mode;
    } kernels[] = {{0, IPPI_INTER_NN}, {1, IPPI_INTER_LINEAR}, {2, IPPI_INTER_CUBIC}, {3, IPPI_INTER_LINEAR},
                   {-1, IPPI_INTER_LINEAR}};
    for (int format : {0, 3}) {
        for (auto const& k : kernels) {
            SCOPED_TRACE("format " + std::to_string(format) + " code " + std::to_string(k.code));
            const bool isFloat = format == 3;
            TestFrame src(5, 4, format), want(9, 7, format), dst(9, 7, format), fromBottomUp(9, 7, format);
            src.FillRandom(static_cast<unsigned>(k.code + 7));
            const IppiSize srcSize{5, 4}, dstSize{9, 7};
            const IppiRect roi{0, 0, 5, 4};
            const IppStatus st =
                isFloat ? ippiResize_32f_C4R(reinterpret_cast<Ipp32f*>(src.data()), srcSize, src.stride(), roi,
                                             reinterpret_cast<Ipp32f*>(want.data()), want.stride(), dstSize, 9.0 / 5,
                                             7.0 / 4, k.mode)
                        : ippiResize_8u_C4R(src.data(), srcSize, src.stride(), roi, want.data(), want.stride(), dstSize,
                                            9.0 / 5, 7.0 / 4, k.mode);
            ASSERT_EQ(st, ippStsNoErr);
            FrameParams s = src.params(), d = dst.params(), up = BottomUp(fromBottomUp);
            ASSERT_TRUE(m_fp->Resize(&s, &d, k.code));
            EXPECT_TRUE(rbtest::FramesNear(dst, want, {0, 0, 9, 7}));
            ASSERT_TRUE(m_fp->Resize(&s, &up, k.code));
            EXPECT_TRUE(rbtest::FrameMatches(fromBottomUp, {0, 0, 9, 7},
                                             [&](int x, int y, int c) { return want.Get(x, 6 - y, c); },
                                             isFloat ? 1e-5 : 1.0));
            EXPECT_TRUE(dst.SentinelsIntact() && fromBottomUp.SentinelsIntact());
        }
    }
}

TEST_F(FrameProcessorTest, CopyKeepsEveryByte)
{
    for (int format : {0, 1, 3, 4}) {
        TestFrame src(5, 3, format), dst(5, 3, format);
        src.FillRandom(static_cast<unsigned>(format) + 1);
        FrameParams s = src.params(), d = dst.params();
        ASSERT_TRUE(m_fp->Copy(&s, &d));
        EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, 5, 3}, [&](int x, int y, int c) { return src.Get(x, y, c); }));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

// Odd heights keep the middle row; one-byte pixels flip whole rows whatever
// the width; two records over one buffer flip in place.
TEST_F(FrameProcessorTest, FlipFrame)
{
    for (int format : {0, 6, 3}) {
        SCOPED_TRACE("format " + std::to_string(format));
        for (int height : {1, 4, 5}) {
            TestFrame f(5, height, format), original(5, height, format);
            f.FillRandom(static_cast<unsigned>(height));
            original.FillRandom(static_cast<unsigned>(height));
            FrameParams p = f.params();
            ASSERT_TRUE(m_fp->FlipFrame(&p));
            auto flipped = [&](int x, int y, int c) { return original.Get(x, height - 1 - y, c); };
            EXPECT_TRUE(rbtest::FrameMatches(f, {0, 0, 5, height}, flipped));

            // Into another frame, and in place through two records of one buffer.
            TestFrame g(5, height, format);
            FrameParams o = original.params(), q = g.params();
            ASSERT_TRUE(m_fp->FlipFrame(&o, &q));
            EXPECT_TRUE(rbtest::FrameMatches(g, {0, 0, 5, height}, flipped));
            FrameParams same = original.params(), also = original.params();
            TestFrame copy(5, height, format);
            copy.FillRandom(static_cast<unsigned>(height));
            ASSERT_TRUE(m_fp->FlipFrame(&same, &also));
            EXPECT_TRUE(rbtest::FrameMatches(original, {0, 0, 5, height},
                                             [&](int x, int y, int c) { return copy.Get(x, height - 1 - y, c); }));
            EXPECT_TRUE(f.SentinelsIntact() && g.SentinelsIntact() && original.SentinelsIntact());
        }
    }
    TestFrame f(4, 3, 0);
    FrameParams empty = f.params(), p = f.params();
    empty.data = nullptr;
    EXPECT_FALSE(m_fp->FlipFrame(&empty, &p));
}

// Two records over one buffer that share bytes but not their rows: the
// destination receives the source as it was before the call.
TEST_F(FrameProcessorTest, FlipFrameBetweenOverlappingRecords)
{
    constexpr int kWidth = 3, kDepth = 4, kHeight = 4, kStride = 16;
    struct Case {
        char const* name;
        int srcAt, dstAt;  // byte offsets of each record's row 0
    };
    const Case cases[] = {
        {"destination one row below", 0, kStride},
        {"destination one row above", kStride, 0},
        {"destination one pixel on", 0, kDepth},
        {"destination two rows and a pixel below", 0, 2 * kStride + kDepth},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(7 * kStride);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<unsigned char>(i);
        auto record = [&](int at) {
            FrameParams p{};
            p.data = buffer.data() + at;
            p.width = kWidth;
            p.height = kHeight;
            p.stride = kStride;
            p.depth = kDepth;
            p.format = PixelFormatBGRA8;
            return p;
        };
        FrameParams src = record(c.srcAt), dst = record(c.dstAt);
        const std::vector<unsigned char> before = buffer;
        ASSERT_TRUE(m_fp->FlipFrame(&src, &dst));
        for (int i = 0; i < kHeight; ++i) {
            auto const from = before.begin() + c.srcAt + i * kStride;
            unsigned char const* to = dst.data + (kHeight - 1 - i) * kStride;
            EXPECT_EQ(std::vector<unsigned char>(to, to + kWidth * kDepth),
                      std::vector<unsigned char>(from, from + kWidth * kDepth))
                << "source row " << i;
        }
    }
}

TEST_F(FrameProcessorTest, YUY2RoundTrip)
{
    constexpr int w = 8, h = 3;
    TestFrame rgba(w, h, 0), back(w, h, 0);
    // A grey ramp; alpha 0 everywhere so that the conversion must set it.
    rgba.Fill([](int x, int y, int c) { return c == 3 ? 0.0 : 16.0 + (x + y * w) * 9.0; });
    std::vector<unsigned char> yuy2(static_cast<std::size_t>(w) * 2 * h + 64, 0);
    FrameParams s = rgba.params(), b = back.params();
    FrameParams y = {yuy2.data(), w, h, w * 2, 2, 0, 0, PixelFormatBGRA8, false};
    ASSERT_TRUE(m_fp->RGBAToYUY2(&s, &y, nullptr));
    ASSERT_TRUE(m_fp->YUY2ToRGBA(&y, &b, 255, nullptr));
    EXPECT_TRUE(rbtest::FrameMatches(back, {0, 0, w, h}, [&](int x, int yy, int c) {
        return c == 3 ? 255.0 : rgba.Get(x, yy, c);
    }, 2.0));
    // The YUY2 primitives take only rows that run upwards in memory.
    FrameParams bottomUp = BottomUp(back);
    EXPECT_FALSE(m_fp->YUY2ToRGBA(&y, &bottomUp, 255, nullptr));
    FrameParams narrow = y;
    narrow.stride = w;  // shorter than a row
    EXPECT_FALSE(m_fp->YUY2ToRGBA(&narrow, &b, 255, nullptr));
}

// Every alpha byte takes the given value, whatever the destination held.
TEST_F(FrameProcessorTest, YUY2ToRGBASetsEveryAlphaByte)
{
    TestFrame yuy2(4, 2, 0, 2), rgba(4, 2, 0);
    yuy2.Fill([](int x, int, int c) { return c == 0 ? (x < 2 ? 235.0 : 16.0) : 128.0; });  // white pair, black pair
    rgba.Fill([](int, int, int) { return 0x11; });
    FrameParams s = yuy2.params(), d = rgba.params();
    for (int alpha : {0x80, 0, 255}) {
        ASSERT_TRUE(m_fp->YUY2ToRGBA(&s, &d, static_cast<unsigned char>(alpha), nullptr));
        EXPECT_TRUE(rbtest::FrameMatches(rgba, {0, 0, 4, 2},
                                         [&](int x, int, int c) { return c == 3 ? alpha : (x < 2 ? 255.0 : 0.0); }));
        EXPECT_TRUE(rgba.SentinelsIntact());
    }
}

// Odd widths convert: the lone last pixel of a 4:2:2 row keeps to its two
// bytes. The region is the narrower record's width; columns beyond it keep
// their values.
TEST_F(FrameProcessorTest, YUY2OddWidths)
{
    for (int w : {1, 5}) {
        SCOPED_TRACE("width " + std::to_string(w));
        constexpr int h = 3;
        TestFrame rgba(w + 1, h, 0), yuy2(w, h, 0, 2, 0), back(w, h, 0, -1, 0);
        rgba.Fill([&](int x, int y, int c) { return c == 3 ? 9.0 : 30.0 + (x + y * w) * 11.0; });  // grey ramp
        const auto rgbaBefore = rgba.Snapshot();
        FrameParams s = rgba.params(), y = yuy2.params(), b = back.params();
        ASSERT_TRUE(m_fp->RGBAToYUY2(&s, &y, nullptr));
        ASSERT_TRUE(m_fp->YUY2ToRGBA(&y, &b, 255, nullptr));
        EXPECT_TRUE(rbtest::FrameMatches(back, {0, 0, w, h}, [&](int x, int yy, int c) {
            return c == 3 ? 255.0 : rgba.Get(x, yy, c);
        }, 2.0));
        EXPECT_TRUE(yuy2.SentinelsIntact() && back.SentinelsIntact());
        // Back into the wider frame: only its first w columns change.
        ASSERT_TRUE(m_fp->YUY2ToRGBA(&y, &s, 255, nullptr));
        EXPECT_TRUE(rgba.UnchangedOutside(rgbaBefore, {0, 0, w, h}));
    }
}

TEST_F(FrameProcessorTest, ChannelOperations)
{
    TestFrame f(3, 2, 0), g(3, 2, 0);
    f.Fill([](int x, int y, int c) { return x * 10 + y * 100 + c; });
    FrameParams p = f.params(), q = g.params();
    ASSERT_TRUE(m_fp->ReverseChannels(&p, &q));
    EXPECT_TRUE(rbtest::FrameMatches(g, {0, 0, 3, 2}, [&](int x, int y, int c) { return f.Get(x, y, 3 - c); }));
    unsigned order[4] = {2, 1, 0, 3};
    ASSERT_TRUE(m_fp->SwapChannels(&q, order));
    EXPECT_TRUE(rbtest::FrameMatches(g, {0, 0, 3, 2}, [&](int x, int y, int c) {
        const int from[4] = {1, 2, 3, 0};
        return f.Get(x, y, from[c]);
    }));
    ASSERT_TRUE(m_fp->SetChannelValue(&p, 1, 77));
    EXPECT_TRUE(rbtest::FrameMatches(f, {0, 0, 3, 2}, [&](int x, int y, int c) { return c == 1 ? 77.0 : x * 10 + y * 100 + c; }));
}

}  // namespace
