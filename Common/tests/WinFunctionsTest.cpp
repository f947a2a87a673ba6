// The Windows look-alikes: identifiers with their byte placement, and the
// millisecond tick with its replaceable clock.
#include "Common/WinFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

TEST(CoCreateGuid, RefusesANullRecord) { EXPECT_EQ(CoCreateGuid(nullptr), static_cast<HRESULT>(0x80070057u)); }

TEST(CoCreateGuid, FillsTheRecordFromARandomUuid)
{
    _GUID a;
    _GUID b;
    std::memset(&a, 0xFF, sizeof a);
    std::memset(&b, 0xFF, sizeof b);
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(IsEqualGUID(a, b));
    for (_GUID const& g : {a, b}) {
        // The upper half of Data1 takes part in comparisons: it must be zero.
        EXPECT_EQ(g.Data1 >> 32, 0u);
        // A random UUID's byte 6 carries the version 4 in its high nibble and
        // byte 8 the variant 10xx; byte 6 is the low byte of Data3.
        EXPECT_EQ(g.Data3 & 0xF0, 0x40);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    }
}

unsigned int g_fakeTicks = 0;
unsigned int FakeTicks() { return g_fakeTicks; }

TEST(GetTickCount, ReadsTheReplaceableClock)
{
    g_fakeTicks = 0xFFFFFF00u;
    const TickCountSource previous = SetTickCountSource(FakeTicks);
    EXPECT_EQ(previous, nullptr);
    const unsigned int before = GetTickCount();
    g_fakeTicks += 0x200;  // wraps
    EXPECT_EQ(GetTickCount() - before, 0x200u) << "the unsigned difference survives the wrap";
    EXPECT_EQ(SetTickCountSource(nullptr), &FakeTicks);
}

TEST(GetTickCount, FollowsTheMonotonicClockInMilliseconds)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<unsigned int>(static_cast<unsigned long long>(ts.tv_sec) * 1000u +
                                              static_cast<unsigned long long>(ts.tv_nsec) / 1000000u);
    // Same clock, same unit: a second covers any scheduling delay between the reads.
    EXPECT_LT(GetTickCount() - ms, 1000u);
}

}  // namespace
