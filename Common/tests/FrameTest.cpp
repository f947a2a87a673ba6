// Frames: views, owners, bitmap and boundary-record forms, and which
// allocator gives and takes back each buffer.
#include "Common/Frame.h"
#include "Common/tests/CountingHost.h"
#include "Effects/EffectInterfaces.h"
#include "Platform/ipp/ippi_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using frametest::CountingAllocator;
using frametest::TestHost;

// The tests fill a CFrame through its various Init forms and read the public fields back. A view
// leaves m_bLocalAlloc false and only points at memory held elsewhere, while an owner gives its
// buffer back on Clear, on assignment or at the end of its life. An owner may be given a
// MemoryAllocator, which asks the host's allocator when there is one and otherwise hands out
// aligned memory. The counting allocator lists what is still outstanding, so a missing release
// shows up as a leftover entry. Allocators are declared before the frames that use them, because a
// frame needs its allocator again when it frees.
void ExpectEmpty(CFrame const& f)
{
    EXPECT_EQ(f.m_pBuffer, nullptr);
    EXPECT_EQ(f.m_nWidth, 0);
    EXPECT_EQ(f.m_nHeight, 0);
    EXPECT_EQ(f.m_nByteSpan, 0);
    EXPECT_EQ(f.m_nPixelSpan, 0);
    EXPECT_EQ(f.m_nDepth, 0);
    EXPECT_FALSE(f.m_bLocalAlloc);
    EXPECT_FALSE(f.m_bFlipped);
    EXPECT_EQ(f.m_pMemoryAllocator, nullptr);
}

TEST(FrameTest, NegativeStrideViewPointsAtLowestRow)
{
    const int width = 5, height = 3;
    std::vector<unsigned char> pixels(4 * width * height);
    // With 20 bytes per row, row 0 starts at offset 40 and a stride of -20 walks down to offset 0.
    // Init has to move the pointer by (height - 1) * stride, so 40 - 40 gives pixels.data().
    unsigned char* row0 = pixels.data() + 4 * width * (height - 1);  // highest address

    FrameParams record{row0, width, height, -4 * width, 4, 7, 9, PixelFormatBGRA8, false};
    CFrame frame;
    ASSERT_TRUE(frame.Init(record));
    EXPECT_EQ(frame.m_pBuffer, pixels.data());
    EXPECT_EQ(frame.m_nByteSpan, 4 * width);
    EXPECT_EQ(frame.m_nPixelSpan, width);
    // The record said false; the negative stride alone turns the flag on, since the stored span is
    // positive and the row order would otherwise be lost.
    EXPECT_TRUE(frame.m_bFlipped);
    EXPECT_FALSE(frame.m_bLocalAlloc);

    // The way back is not an exact inverse: the record now carries the lowest address, a positive
    // stride and the flag, and the host values 7 and 9 come back as 0.
    FrameParams back = frame.GetFrameParams();
    EXPECT_EQ(back.data, pixels.data());
    EXPECT_EQ(back.stride, 4 * width);
    EXPECT_EQ(back.hostValue1, 0);
    EXPECT_EQ(back.hostValue2, 0);
    EXPECT_TRUE(back.flipped);
}

TEST(FrameTest, ViewFormsAcceptAnyValues)
{
    CFrame frame;
    EXPECT_TRUE(frame.Init(nullptr, 3, 2, 12, 0, PixelFormatBGRA8, true));
    EXPECT_EQ(frame.m_nPixelSpan, 0);  // depth 0: no division
    // A null record fails and also wipes what the previous Init stored, so no stale width or span
    // survives a failure.
    EXPECT_FALSE(frame.Init(static_cast<FrameParams const*>(nullptr)));
    ExpectEmpty(frame);
}

TEST(FrameTest, BitmapHeaderView)
{
    unsigned char bits[3 * 2 * 4] = {};
    // The sign of biHeight carries the row order: -2 means two rows with the flag set, and the
    // stored height is positive in both cases.
    struct Case {
        int biHeight;
        bool flipped;
    } const cases[] = {{2, false}, {-2, true}};
    for (auto const& c : cases) {
        tagBITMAPINFOHEADER header{};
        header.biWidth = 3;
        header.biHeight = c.biHeight;
        header.biBitCount = 24;
        CFrame frame;
        ASSERT_TRUE(frame.Init(&header, bits));
        EXPECT_EQ(frame.m_nDepth, 3);
        EXPECT_EQ(frame.m_nHeight, 2);
        // Three pixels of 3 bytes make 9. Rows padded to 4 bytes, as is usual for bitmaps, would
        // make 12, so callers must pass tightly packed bits.
        EXPECT_EQ(frame.m_nByteSpan, 9);  // no row padding
        EXPECT_EQ(frame.m_pfPixelFormat, PixelFormatBGRA8);
        EXPECT_EQ(frame.m_bFlipped, c.flipped);
    }
}

TEST(FrameTest, OwnerDepthsAndFormats)
{
    // One-byte pixels are stored as Gray8 whatever format was asked for; the other depths keep the
    // requested format. Depths 8 and 12 get no buffer, yet the format and the flipped flag are
    // still recorded.
    struct Case {
        int depth;
        PixelFormat asked;
        bool allocates;
        PixelFormat stored;
    } const cases[] = {
        {1, PixelFormatBGRA32F, true, PixelFormatGray8},
        {2, PixelFormatBGRA8, true, PixelFormatBGRA8},
        {3, PixelFormatBGRA8, true, PixelFormatBGRA8},
        {4, PixelFormatARGB8, true, PixelFormatARGB8},
        {16, PixelFormatBGRA32F, true, PixelFormatBGRA32F},
        {8, PixelFormatBGRA8, false, PixelFormatBGRA8},
        {12, PixelFormatBGRA8, false, PixelFormatBGRA8},
    };
    for (auto const& c : cases) {
        CFrame frame;
        EXPECT_EQ(frame.Init(7, 5, c.depth, nullptr, c.asked, true), c.allocates) << c.depth;
        EXPECT_EQ(frame.m_pBuffer != nullptr, c.allocates) << c.depth;
        EXPECT_EQ(frame.m_pfPixelFormat, c.stored) << c.depth;
        EXPECT_TRUE(frame.m_bFlipped);
        EXPECT_EQ(frame.m_pMemoryAllocator, nullptr);
        if (c.allocates) {
            // Only a lower bound, because rows may be padded. The pixel span is a whole-number
            // division: a 64-byte row at depth 3 would give 21, with one byte left over, so rows
            // must be stepped by m_nByteSpan.
            EXPECT_GE(frame.m_nByteSpan, 7 * c.depth);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame.m_pBuffer) % 64, 0u);
            EXPECT_EQ(frame.m_nPixelSpan, frame.m_nByteSpan / c.depth);
        }
    }
}

TEST(FrameTest, OwnerRefusesEmptySizes)
{
    // Each row has one zero or negative factor. The zero depth also checks that the pixel span is
    // not computed by dividing by it.
    const int sizes[][3] = {{0, 5, 4}, {5, 0, 4}, {5, 5, 0}, {-1, 5, 4}};
    for (auto const& s : sizes) {
        CFrame frame;
        EXPECT_FALSE(frame.Init(s[0], s[1], s[2], nullptr, PixelFormatBGRA8, false));
        EXPECT_EQ(frame.m_pBuffer, nullptr);
        EXPECT_EQ(frame.m_nPixelSpan, 0);
    }
}

TEST(FrameTest, OwnerRefusesOverflowingSizes)
{
    CFrame frame;
    // One row alone needs 0x7fffffff * 16 bytes, which wraps to -16 in 32 bits, so the size has to
    // be checked before anything is allocated.
    EXPECT_FALSE(frame.Init(0x7fffffff, 0x7fffffff, 16, nullptr, PixelFormatBGRA32F, false));
    EXPECT_EQ(frame.m_pBuffer, nullptr);
}

TEST(FrameTest, CopiesAreViewsAndClearingTheOwnerFreesOnce)
{
    CFrame owner;
    ASSERT_TRUE(owner.Init(4, 4, 4, nullptr, PixelFormatBGRA8, false));
    // The copy shares the pointer but not the duty to free it. It must therefore not be used after
    // the owner has been cleared or destroyed.
    CFrame copy(owner);
    EXPECT_EQ(copy.m_pBuffer, owner.m_pBuffer);
    EXPECT_FALSE(copy.m_bLocalAlloc);
    CFrame assigned;
    assigned = owner;
    EXPECT_FALSE(assigned.m_bLocalAlloc);
    copy.Clear();  // a view frees nothing: the owner's buffer stays valid
    owner.m_pBuffer[0] = 1;
    // Assignment releases the buffer held on the left, so without a check for the same object the
    // owner would free its own pixels and end up as a view of them.
    owner = owner;  // self-assignment keeps the owner intact
    EXPECT_TRUE(owner.m_bLocalAlloc);
    owner.Clear();
    ExpectEmpty(owner);
    owner.Clear();  // clearing an empty frame is harmless
}

TEST(FrameTest, AssigningOverAnOwnerFreesItsBuffer)
{
    CountingAllocator counting;
    TestHost host(&counting);
    MemoryAllocator allocator(&host);
    CFrame owner;
    ASSERT_TRUE(owner.Init(3, 3, 4, &allocator, PixelFormatBGRA8, false));
    EXPECT_EQ(counting.pictures.size(), 1u);
    CFrame other;
    // The owner is still alive at the check below, so it is the assignment and not the destructor
    // that returns the picture.
    owner = other;
    EXPECT_TRUE(counting.pictures.empty());
}

TEST(FrameTest, RectangleViews)
{
    CFrame source;
    ASSERT_TRUE(source.Init(8, 6, 16, nullptr, PixelFormatBGRA32F, false));
    CFrame view;
    ASSERT_TRUE(view.Init(&source, 2, 3, 4, 2, true));
    // The start is 3 full source rows plus 2 pixels of 16 bytes. The view keeps the source's span
    // because its rows still lie that far apart.
    EXPECT_EQ(view.m_pBuffer, source.m_pBuffer + 3 * source.m_nByteSpan + 2 * 16);
    EXPECT_EQ(view.m_nByteSpan, source.m_nByteSpan);
    EXPECT_EQ(view.m_pfPixelFormat, PixelFormatBGRA32F);
    EXPECT_TRUE(view.m_bFlipped);
    EXPECT_FALSE(view.m_bLocalAlloc);

    // Each rectangle breaks one edge of the 8 by 6 source: 7 + 2 = 9 passes the right side and 5 +
    // 2 = 7 passes the bottom.
    struct Rect {
        int x, y, w, h;
    } const outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {7, 0, 2, 1}, {0, 5, 1, 2}, {0, 0, 9, 1}, {0, 0, 1, 7}};
    for (auto const& r : outside) {
        EXPECT_FALSE(view.Init(&source, r.x, r.y, r.w, r.h, false)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        // On the first pass the view still held the valid rectangle from above, so a null buffer
        // shows that a refused Init clears it.
        EXPECT_EQ(view.m_pBuffer, nullptr);
    }
    // A source without a buffer is refused even for a 0 by 0 rectangle, which would pass a plain
    // bounds check.
    CFrame empty;
    EXPECT_FALSE(view.Init(&empty, 0, 0, 0, 0, false));
}

TEST(FrameTest, HostAllocatorGivesAndTakesBack)
{
    CountingAllocator counting;
    TestHost host(&counting);
    {
        MemoryAllocator allocator(&host);
        // The MemoryAllocator holds one reference on the host's allocator for as long as it lives.
        EXPECT_EQ(counting.refs, 1);
        CFrame frame;
        ASSERT_TRUE(frame.Init(10, 2, 4, &allocator, PixelFormatBGRA8, false));
        // Ten pixels of 4 bytes need 40, so the frame must take the stride it is given instead of
        // computing one.
        EXPECT_EQ(frame.m_nByteSpan, 48);  // the host's stride, not ours
        EXPECT_EQ(frame.m_pMemoryAllocator, &allocator);
        EXPECT_EQ(counting.pictures.size(), 1u);

        // Plain blocks go through the helper and are counted apart from pictures.
        MemoryAllocatorHelper helper;
        helper.m_pAllocator = &allocator;
        void* block = nullptr;
        ASSERT_TRUE(helper.Allocate(&block, 100));
        EXPECT_EQ(counting.blocks.size(), 1u);
        helper.Free(block);
        EXPECT_TRUE(counting.blocks.empty());
    }
    // Leaving the scope destroys the frame first and the allocator second, so the picture goes
    // back before the last reference is dropped.
    EXPECT_TRUE(counting.pictures.empty());
    EXPECT_EQ(counting.refs, 0);
}

TEST(FrameTest, HostWithoutAllocatorFallsBackToAlignedMemory)
{
    TestHost host(nullptr);
    // A host that offers no allocator and no host at all must behave alike.
    for (IVideoHost* h : {static_cast<IVideoHost*>(&host), static_cast<IVideoHost*>(nullptr)}) {
        MemoryAllocator allocator(h);
        EXPECT_EQ(allocator.GetHostAllocator(), nullptr);
        CFrame frame;
        ASSERT_TRUE(frame.Init(16, 2, 4, &allocator, PixelFormatBGRA8, false));
        EXPECT_EQ(frame.m_nByteSpan, 64);

        MemoryAllocatorHelper helper;
        helper.m_pAllocator = &allocator;
        void* block = nullptr;
        ASSERT_TRUE(helper.Allocate(&block, 10));
        helper.Free(block);
        helper.Free(nullptr);
        // A zero size and a null output pointer are refused, whereas freeing null just above is
        // accepted.
        EXPECT_FALSE(helper.Allocate(&block, 0));
        EXPECT_FALSE(helper.Allocate(nullptr, 10));
    }
}

TEST(FrameTest, AllocatePictureArguments)
{
    MemoryAllocator allocator(nullptr);
    // A marker that must never be dereferenced. It is not null, so the last check proves that a
    // refused call writes null to the output.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int stride = 0;
    EXPECT_FALSE(allocator.AllocatePicture(nullptr, 4, 4, 4, &stride));
    EXPECT_FALSE(allocator.AllocatePicture(&out, 4, 4, 4, nullptr));
    EXPECT_FALSE(allocator.AllocatePicture(&out, 0, 4, 4, &stride));
    EXPECT_FALSE(allocator.AllocatePicture(&out, 4, 4, 5, &stride));
    EXPECT_EQ(out, nullptr);
}

TEST(FrameTest, PaddedRowsOption)
{
    ippStandInSetExtraRowPadding(64);
    CFrame frame;
    ASSERT_TRUE(frame.Init(16, 2, 4, nullptr, PixelFormatBGRA8, false));
    ippStandInSetExtraRowPadding(0);
    // 16 * 4 = 64 bytes of pixels plus 64 of padding. The pixel span becomes 128 / 4 = 32, twice
    // the width, so it cannot stand in for the width.
    EXPECT_EQ(frame.m_nByteSpan, 128);
    EXPECT_EQ(frame.m_nPixelSpan, 32);
}

TEST(FrameTest, AlphaChannelIndex)
{
    struct Case {
        PixelFormat format;
        int index;
    } const cases[] = {{PixelFormatBGRA8, 3},        {PixelFormatARGB8, 0},         {PixelFormatBGRA32F, 3},
                       {PixelFormatARGB32F, 0},      {PixelFormatGray8, 0},         {PixelFormatGray32F, 0},
                       {PixelFormatGPUAlphaLast, 3}, {PixelFormatGPUAlphaFirst, 0}};
    for (auto const& c : cases) {
        CFrame frame;
        // A view accepts a null buffer, so the format can be tested without any pixels. The index
        // is 3 when alpha comes last and 0 when it comes first or the format is gray.
        frame.Init(nullptr, 1, 1, 4, 4, c.format, false);
        EXPECT_EQ(frame.GetNumAlphaChannel(), c.index) << c.format;
    }
}

}  // namespace
