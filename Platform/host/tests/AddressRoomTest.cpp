// The room the editor keeps for the GL driver under an address-space limit.
#include "Platform/host/AddressRoom.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

int Processors()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The driver's threads as Mesa counts them: LP_NUM_THREADS read as strtol
// reads it, else one per processor the process may run on (none on one),
// never more than 32.
TEST(AddressRoom, TheDriverThreadsAreThoseMesaStarts)
{
    int const processors = Processors();
    struct Case {
        char const* option;
        int threads;
    } const cases[] = {
        {nullptr, std::min(processors > 1 ? processors : 0, 32)},
        {"1", 1},
        {"0x4", 4},
        {"64", 32},
        {"-3", 0},
        {"many", std::min(processors > 1 ? processors : 0, 32)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "(unset)");
        testsupport::ScopedEnv option("LP_NUM_THREADS", c.option);
        EXPECT_EQ(avxhost::CurrentGLDriverShape().threads, c.threads);
    }
    testsupport::ScopedEnv arenas("MALLOC_ARENA_MAX", "3");
    EXPECT_EQ(avxhost::CurrentGLDriverShape().arenas, 3);
}

// Two threads of the driver's own for each rasteriser thread, each with its
// stack and a 64 MB arena while arenas remain, beside what the driver takes
// to start.
TEST(AddressRoom, TheRoomFollowsTheThreadsStacksAndArenas)
{
    struct Case {
        avxhost::GLDriverShape shape;
        std::size_t mb;
    } const cases[] = {
        {{0, 8 * kMB, 64}, 320},
        {{1, 8 * kMB, 64}, 320 + 2 * 11 + 2 * 64},
        {{8, 8 * kMB, 64}, 320 + 16 * 11 + 16 * 64},
        {{8, 8 * kMB, 1}, 320 + 16 * 11 + 64},
        {{8, 2 * kMB, 64}, 320 + 16 * 5 + 16 * 64},
        {{40, 8 * kMB, 1000}, 320 + 64 * 11 + 64 * 64},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shape.threads);
        EXPECT_EQ(avxhost::GLDriverRoom(c.shape), c.mb * kMB);
    }
}

}  // namespace
