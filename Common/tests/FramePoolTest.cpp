// The pool of warm frame buffers: reuse by row step and row count, its
// bounds, idle buffers freed on a test clock, draining when the last user
// goes or on request, closing, several threads at once, and the engine's
// pool behind frames that have no host allocator.
#include "Common/FramePool.h"

#include "Common/Frame.h"
#include "Common/tests/CountingHost.h"
#include "Effects/EffectInterfaces.h"
#include "Platform/ipp/ippi_alloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<std::uint64_t> s_now{0};
std::uint64_t TestClock() { return s_now.load(); }

constexpr FramePool::Limits kRoomy = {8, std::size_t(1) << 30, 1000};

// Takes a buffer and checks what the image primitives would have given.
unsigned char* TakeChecked(FramePool& pool, int width, int height, int bpp)
{
    int stride = -1;
    unsigned char* p = pool.Take(width, height, bpp, &stride);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(stride, ippStandInImageStep(width, bpp));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    if (p)
        std::memset(p, 0x5A, static_cast<std::size_t>(stride) * height);  // all of it is ours to write
    return p;
}

// One render's use of a 4-row buffer on one of several threads: takes it,
// fills it with the thread's mark, checks that no other thread wrote into it
// meanwhile and gives it back; false when any of that fails.
bool UseOneBuffer(FramePool& pool, int width, unsigned char mark)
{
    int stride = 0;
    unsigned char* p = pool.Take(width, 4, 4, &stride);
    if (!p)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(stride) * 4;
    std::memset(p, mark, bytes);
    std::this_thread::yield();
    bool alone = true;
    for (std::size_t k = 0; k < bytes && alone; ++k)
        alone = p[k] == mark;
    return pool.Give(p) && alone;
}

TEST(FramePool, ReusesABufferOfTheSameRowStepAndRowCount)
{
    struct Shapes {
        int w1, h1, bpp1, w2, h2, bpp2;
        bool shared;
    };
    const Shapes cases[] = {
        {100, 50, 4, 100, 50, 4, true},
        {16, 8, 4, 4, 8, 16, true},     // 64 bytes a row either way
        {100, 50, 4, 97, 50, 4, true},  // rows padded to the same step
        {100, 50, 4, 100, 51, 4, false},
        {100, 50, 4, 100, 50, 16, false},
        {64, 3, 1, 65, 3, 1, false},
    };
    for (Shapes const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "x" << c.h1 << "x" << c.bpp1 << " then " << c.w2 << "x" << c.h2
                                        << "x" << c.bpp2);
        FramePool pool(kRoomy, &TestClock);
        unsigned char* first = TakeChecked(pool, c.w1, c.h1, c.bpp1);
        ASSERT_TRUE(pool.Give(first));
        unsigned char* second = TakeChecked(pool, c.w2, c.h2, c.bpp2);
        EXPECT_EQ(second == first, c.shared);
        const FramePool::Usage usage = pool.GetUsage();
        EXPECT_EQ(usage.reused, c.shared ? 1u : 0u);
        EXPECT_EQ(usage.fresh, c.shared ? 1u : 2u);
        EXPECT_EQ(usage.lentBuffers, 1u);
        EXPECT_EQ(usage.idleBuffers, c.shared ? 0u : 1u);
        EXPECT_TRUE(pool.Give(second));
    }
}

TEST(FramePool, RefusesWhatItDidNotGive)
{
    FramePool pool(kRoomy, &TestClock);
    void* foreign = std::malloc(64);
    EXPECT_FALSE(pool.Give(foreign));
    EXPECT_FALSE(pool.Give(nullptr));
    std::free(foreign);
    unsigned char* p = TakeChecked(pool, 8, 8, 4);
    EXPECT_TRUE(pool.Give(p));
    EXPECT_FALSE(pool.Give(p));  // given back once already
    EXPECT_EQ(pool.GetUsage().idleBuffers, 1u);

    int stride = -1;
    for (int bpp : {0, 5, 8, 12})
        EXPECT_EQ(pool.Take(8, 8, bpp, &stride), nullptr) << bpp;
    EXPECT_EQ(stride, 0);
    EXPECT_EQ(pool.Take(0, 8, 4, &stride), nullptr);
    EXPECT_EQ(pool.Take(8, -1, 4, &stride), nullptr);
    EXPECT_EQ(pool.Take(8, 8, 4, nullptr), nullptr);
    EXPECT_EQ(pool.GetUsage().lentBuffers, 0u);
}

TEST(FramePool, KeepsNoMoreThanItsLimitsOldestGoFirst)
{
    // A buffer of 64 x 10 bytes is 640 bytes.
    struct Bound {
        FramePool::Limits limits;
        int given;
        std::size_t kept;
    };
    const Bound cases[] = {
        {{2, 1 << 20, 1000}, 3, 2},  // by count
        {{8, 1500, 1000}, 3, 2},     // by bytes
        {{8, 600, 1000}, 3, 0},      // larger than all the room: freed at once
        {{0, 1 << 20, 1000}, 2, 0},
    };
    for (Bound const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits.maxIdleBuffers << " buffers, " << c.limits.maxIdleBytes << " bytes");
        FramePool pool(c.limits, &TestClock);
        std::vector<unsigned char*> taken;
        for (int i = 0; i < c.given; ++i)
            taken.push_back(TakeChecked(pool, 64, 10, 1));
        for (unsigned char* p : taken)
            EXPECT_TRUE(pool.Give(p));
        const FramePool::Usage usage = pool.GetUsage();
        EXPECT_EQ(usage.idleBuffers, c.kept);
        EXPECT_EQ(usage.idleBytes, c.kept * 640);
        // What is kept is the newest.
        std::vector<unsigned char*> again;
        for (std::size_t k = 0; k < c.kept; ++k)
            again.push_back(TakeChecked(pool, 64, 10, 1));
        EXPECT_EQ(again, std::vector<unsigned char*>(taken.rbegin(), taken.rbegin() + static_cast<std::ptrdiff_t>(c.kept)));
        for (unsigned char* p : again)
            pool.Give(p);
    }
}

TEST(FramePool, IdleBuffersAreFreedAfterTheirTime)
{
    s_now = 5000;
    FramePool pool({8, 1 << 20, 1000}, &TestClock);
    unsigned char* a = TakeChecked(pool, 32, 4, 4);
    unsigned char* b = TakeChecked(pool, 16, 4, 4);
    pool.Give(a);
    s_now = 5600;
    pool.Give(b);
    s_now = 6000;  // a has been idle exactly its time: still kept
    pool.Trim();
    EXPECT_EQ(pool.GetUsage().idleBuffers, 2u);
    s_now = 6001;
    pool.Trim();
    EXPECT_EQ(pool.GetUsage().idleBuffers, 1u);
    EXPECT_EQ(TakeChecked(pool, 16, 4, 4), b);
    pool.Give(b);

    // Any later use of the pool frees what has expired, not only Trim.
    s_now = 8000;
    unsigned char* c = TakeChecked(pool, 8, 4, 4);
    const FramePool::Usage usage = pool.GetUsage();
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.idleBytes, 0u);
    pool.Give(c);
    EXPECT_EQ(pool.GetUsage().idleBuffers, 1u);
}

TEST(FramePool, ClosingFreesTheIdleAndKeepsNoMore)
{
    FramePool pool(kRoomy, &TestClock);
    unsigned char* lent = TakeChecked(pool, 32, 4, 4);
    pool.Give(TakeChecked(pool, 16, 4, 4));
    EXPECT_EQ(pool.GetUsage().idleBuffers, 1u);
    pool.Close();
    FramePool::Usage usage = pool.GetUsage();
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.lentBuffers, 0u);
    // A buffer lent when the pool closed is not the pool's: its holder frees it.
    EXPECT_FALSE(pool.Give(lent));
    ippiFree(lent);
    // Buffers still come, but none is kept.
    unsigned char* later = TakeChecked(pool, 32, 4, 4);
    EXPECT_FALSE(pool.Give(later));
    ippiFree(later);
    EXPECT_EQ(pool.GetUsage().idleBuffers, 0u);
}

// The last user going lets every idle buffer go at once, long before their
// time; the pool then goes on keeping what later renders give back.
TEST(FramePool, TheLastUserGoingFreesEveryIdleBuffer)
{
    s_now = 1000;  // the clock stands still: nothing expires
    FramePool pool(kRoomy, &TestClock);
    pool.AddUser();
    pool.AddUser();
    unsigned char* a = TakeChecked(pool, 32, 4, 4);
    unsigned char* b = TakeChecked(pool, 16, 4, 4);
    pool.Give(a);
    pool.Give(b);
    pool.RemoveUser();
    FramePool::Usage usage = pool.GetUsage();
    EXPECT_EQ(usage.users, 1u);
    EXPECT_EQ(usage.idleBuffers, 2u);  // a user lives: kept warm
    EXPECT_EQ(TakeChecked(pool, 32, 4, 4), a);
    pool.Give(a);

    pool.RemoveUser();
    usage = pool.GetUsage();
    EXPECT_EQ(usage.users, 0u);
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.idleBytes, 0u);
    pool.RemoveUser();  // one too many: nothing to count down
    EXPECT_EQ(pool.GetUsage().users, 0u);

    // Buffers taken and given back without users are kept, and the next
    // last user takes them along.
    unsigned char* c = TakeChecked(pool, 8, 4, 4);
    pool.Give(c);
    EXPECT_EQ(pool.GetUsage().idleBuffers, 1u);
    pool.AddUser();
    EXPECT_EQ(TakeChecked(pool, 8, 4, 4), c);
    pool.Give(c);
    pool.RemoveUser();
    EXPECT_EQ(pool.GetUsage().idleBuffers, 0u);
}

// A buffer lent out when the pool drains (a render still running on another
// thread) is freed when it comes back if nobody uses the pool by then, and
// kept if a user is there. Draining on request frees the idle buffers
// whether users live or not.
TEST(FramePool, ABufferLentAcrossADrainIsFreedWhenNobodyUsesThePool)
{
    enum class Drain { LastUserGoes, AskedWithoutUsers, AskedWhileAUserLives };
    struct Case {
        Drain drain;
        bool userArrivesBeforeTheReturn;
        std::size_t keptAfterTheReturn;
    };
    const Case cases[] = {
        {Drain::LastUserGoes, false, 0},        {Drain::LastUserGoes, true, 1},
        {Drain::AskedWithoutUsers, false, 0},   {Drain::AskedWithoutUsers, true, 1},
        {Drain::AskedWhileAUserLives, false, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "drain " << static_cast<int>(c.drain) << ", user arrives "
                                        << c.userArrivesBeforeTheReturn);
        FramePool pool(kRoomy, &TestClock);
        if (c.drain != Drain::AskedWithoutUsers)
            pool.AddUser();
        unsigned char* idle = TakeChecked(pool, 32, 4, 4);
        unsigned char* lent = TakeChecked(pool, 16, 4, 4);
        pool.Give(idle);
        if (c.drain == Drain::LastUserGoes)
            pool.RemoveUser();
        else
            pool.Drain();
        EXPECT_EQ(pool.GetUsage().idleBuffers, 0u);
        EXPECT_EQ(pool.GetUsage().lentBuffers, 1u);
        if (c.userArrivesBeforeTheReturn)
            pool.AddUser();
        EXPECT_TRUE(pool.Give(lent));
        const FramePool::Usage usage = pool.GetUsage();
        EXPECT_EQ(usage.lentBuffers, 0u);
        EXPECT_EQ(usage.idleBuffers, c.keptAfterTheReturn);
        // A buffer lent after the drain is kept when it comes back.
        unsigned char* later = TakeChecked(pool, 8, 3, 4);
        EXPECT_TRUE(pool.Give(later));
        EXPECT_EQ(pool.GetUsage().idleBuffers, c.keptAfterTheReturn + 1);
    }
}

// The C library's free memory goes back to the system when a megabyte or
// more of buffers goes while nothing uses the pool, never while a user lives:
// its next render would fault every trimmed page back in.
TEST(FramePool, FreeMemoryGoesBackToTheSystemOnlyWhileNothingUsesThePool)
{
    enum class Step { LastUserGoes, Drain, Close, StrayComesBack };
    struct Case {
        char const* what;
        int users;      // users while the step runs (before LastUserGoes: 1)
        int rows;       // of the buffer let go: 1024 x 4 bytes a row
        Step step;
        std::size_t givenBack;
    };
    const Case cases[] = {
        {"the last user goes", 1, 256, Step::LastUserGoes, 1},
        {"drained without users", 0, 256, Step::Drain, 1},
        {"drained while a user lives", 1, 256, Step::Drain, 0},
        {"drained while two users live", 2, 256, Step::Drain, 0},
        {"drained without users, under a megabyte", 0, 255, Step::Drain, 0},
        {"closed without users", 0, 256, Step::Close, 1},
        {"closed while a user lives", 1, 256, Step::Close, 0},
        {"a buffer lent across a drain comes back without users", 0, 256, Step::StrayComesBack, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FramePool pool(kRoomy, &TestClock);
        for (int u = 0; u < c.users; ++u)
            pool.AddUser();
        unsigned char* buffer = TakeChecked(pool, 1024, c.rows, 4);
        if (c.step != Step::StrayComesBack)
            pool.Give(buffer);
        switch (c.step) {
        case Step::LastUserGoes: pool.RemoveUser(); break;
        case Step::Drain: pool.Drain(); break;
        case Step::Close: pool.Close(); break;
        case Step::StrayComesBack:
            pool.Drain();
            EXPECT_EQ(pool.GetUsage().givenBack, 0u) << "nothing idle to let go yet";
            pool.Give(buffer);
            break;
        }
        const FramePool::Usage usage = pool.GetUsage();
        EXPECT_EQ(usage.idleBuffers, 0u);
        EXPECT_EQ(usage.givenBack, c.givenBack);
    }
}

TEST(FramePool, StepFollowsThePrimitivesPadding)
{
    FramePool pool(kRoomy, &TestClock);
    unsigned char* plain = TakeChecked(pool, 16, 4, 4);
    pool.Give(plain);
    ippStandInSetExtraRowPadding(64);
    unsigned char* padded = TakeChecked(pool, 16, 4, 4);
    ippStandInSetExtraRowPadding(0);
    EXPECT_NE(padded, plain);
    pool.Give(padded);
}

// Threads taking and giving back buffers of a few shapes: no buffer is ever
// held by two of them, and everything comes back.
TEST(FramePool, ThreadsShareOnePool)
{
    FramePool pool({4, 1 << 20, 1000}, &TestClock);
    constexpr int kThreads = 6, kRounds = 300;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (!UseOneBuffer(pool, 8 << ((t + i) % 3), static_cast<unsigned char>(t + 1)))
                    ++clashes;
                if (i % 50 == 0)
                    pool.Trim();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(clashes.load(), 0);
    const FramePool::Usage usage = pool.GetUsage();
    EXPECT_EQ(usage.lentBuffers, 0u);
    EXPECT_LE(usage.idleBuffers, 4u);
    EXPECT_GT(usage.reused, 0u);
    EXPECT_EQ(usage.fresh + usage.reused, static_cast<std::size_t>(kThreads * kRounds));
}

// Users coming and going on several threads, each rendering while it is a
// user, and another thread draining on request meanwhile: no buffer is ever
// held by two threads, and once every user has gone the pool holds nothing
// (every buffer came back before its thread's user left).
TEST(FramePool, UsersComeAndGoWhileThreadsRender)
{
    FramePool pool({4, 1 << 20, 1000}, &TestClock);
    constexpr int kThreads = 5, kRounds = 200;
    std::atomic<int> clashes{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                pool.AddUser();
                if (!UseOneBuffer(pool, 8 << ((t + i) % 3), static_cast<unsigned char>(t + 1)))
                    ++clashes;
                pool.RemoveUser();
            }
            --running;
        });
    threads.emplace_back([&] {
        while (running.load() > 0) {
            pool.Drain();
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(clashes.load(), 0);
    const FramePool::Usage usage = pool.GetUsage();
    EXPECT_EQ(usage.users, 0u);
    EXPECT_EQ(usage.lentBuffers, 0u);
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.idleBytes, 0u);
    EXPECT_EQ(usage.fresh + usage.reused, static_cast<std::size_t>(kThreads * kRounds));
}

// ---------------------------------------------------------------------------
// The engine's pool behind the frames

TEST(FramePool, FramesWithoutAHostAllocatorComeFromTheEnginePool)
{
    FramePool* pool = FramePool::Engine();
    ASSERT_NE(pool, nullptr);
    MemoryAllocator allocator(nullptr);
    unsigned char* first = nullptr;
    {
        CFrame frame;
        ASSERT_TRUE(frame.Init(40, 30, 16, &allocator, PixelFormatBGRA32F, false));
        first = frame.m_pBuffer;
        EXPECT_EQ(pool->GetUsage().lentBuffers, 1u);
    }
    const FramePool::Usage before = pool->GetUsage();
    EXPECT_EQ(before.lentBuffers, 0u);
    EXPECT_GE(before.idleBuffers, 1u);
    // The next frame of that size, with or without an allocator, reuses it.
    CFrame again;
    ASSERT_TRUE(again.Init(40, 30, 16, nullptr, PixelFormatBGRA32F, false));
    EXPECT_EQ(again.m_pBuffer, first);
    EXPECT_EQ(pool->GetUsage().reused, before.reused + 1);
}

TEST(FramePool, AHostAllocatorIsStillUsed)
{
    FramePool* pool = FramePool::Engine();
    ASSERT_NE(pool, nullptr);
    frametest::CountingAllocator counting;
    frametest::TestHost host(&counting);
    const FramePool::Usage before = pool->GetUsage();
    {
        MemoryAllocator allocator(&host);
        CFrame frame;
        ASSERT_TRUE(frame.Init(40, 30, 4, &allocator, PixelFormatBGRA8, false));
        EXPECT_EQ(frame.m_nByteSpan, 168);  // the host's stride
        EXPECT_EQ(counting.pictures.size(), 1u);
    }
    EXPECT_TRUE(counting.pictures.empty());
    const FramePool::Usage after = pool->GetUsage();
    EXPECT_EQ(after.fresh, before.fresh);
    EXPECT_EQ(after.reused, before.reused);
}

}  // namespace
