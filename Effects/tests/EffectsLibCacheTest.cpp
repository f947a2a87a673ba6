// The frame cache in process: slots that follow their frame's size and
// layout, lookups only inside a region, expiry after 10000 ms on an
// injected clock (across the counter's wrap too), and Flash Calm's cache
// path with several host instances on several threads at once.
#include "Effects/EffectsLibCache.h"
#include "Effects/FlashRemover.h"
#include "Effects/tests/FlashClipHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using flashtest::ClipHost;
using flashtest::kDark;
using flashtest::kFlash;
using flashtest::kNormal;
using rbtest::TestFrame;

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeClock() { return g_now.load(); }

using Caches = CEffectsLibCacheMT<FlashInfo>;

TEST(EffectsLibCache, LookupsOnlyInsideARegion)
{
    Caches caches(1, &FakeClock);
    EXPECT_EQ(caches.GetCacheForCurrentThread(true), nullptr);
    TestFrame out(2, 2, PixelFormatBGRA8);
    EXPECT_FALSE(caches.GetFrame(0, out.ref()));
    EXPECT_EQ(caches.CacheCount(), 0u);
    {
        Caches::Region region(caches, 7);
        EXPECT_EQ(caches.GetCacheForCurrentThread(false), nullptr);
        EXPECT_EQ(caches.CacheCount(), 0u);
        CEffectsLibCache<FlashInfo>* cache = caches.GetCacheForCurrentThread(true);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(caches.GetCacheForCurrentThread(false), cache);
        {
            // Regions nest; the inner one names its own key.
            Caches::Region inner(caches, 8);
            EXPECT_EQ(caches.GetCacheForCurrentThread(false), nullptr);
        }
        EXPECT_EQ(caches.GetCacheForCurrentThread(false), cache);
        // Another thread holds no region of its own.
        std::thread other([&] { EXPECT_EQ(caches.GetCacheForCurrentThread(true), nullptr); });
        other.join();
    }
    EXPECT_EQ(caches.GetCacheForCurrentThread(true), nullptr);
    EXPECT_EQ(caches.CacheCount(), 1u);
}

// A cache used 10000 ms ago survives a lookup; 10001 ms ago it is freed by
// a lookup of any key. The age is an unsigned 32-bit difference, so the
// counter's wrap changes nothing.
TEST(EffectsLibCache, ExpiryAfter10000ms)
{
    for (uint32_t start : {1000u, 0xFFFFF000u}) {
        SCOPED_TRACE("start " + std::to_string(start));
        g_now = start;
        Caches caches(1, &FakeClock);
        CEffectsLibCache<FlashInfo>* first;
        {
            Caches::Region region(caches, 1);
            first = caches.GetCacheForCurrentThread(true);
            ASSERT_NE(first, nullptr);
        }
        g_now = start + 10000u;
        {
            Caches::Region region(caches, 2);
            caches.GetCacheForCurrentThread(true);
        }
        EXPECT_EQ(caches.CacheCount(), 2u);
        g_now = start + 20001u;
        {
            // Key 1 was last used 20001 ms ago, key 2 10001 ms ago: both go.
            Caches::Region region(caches, 3);
            EXPECT_EQ(caches.GetCacheForCurrentThread(false), nullptr);
        }
        EXPECT_EQ(caches.CacheCount(), 0u);
        {
            Caches::Region region(caches, 1);
            EXPECT_EQ(caches.GetCacheForCurrentThread(false), nullptr);
        }
    }
}

// A slot takes each frame in its own size and layout; out must match the
// remembered frame in size, depth and pixel format, or it is left alone.
TEST(EffectsLibCache, SlotsFollowTheirFrames)
{
    CEffectsLibCache<FlashInfo> cache(1);
    TestFrame floats(5, 3, PixelFormatBGRA32F), bytes(5, 3, PixelFormatBGRA8), wide(7, 3, PixelFormatBGRA8);
    floats.FillRandom(1);
    bytes.FillRandom(2);
    wide.FillRandom(3);
    const FlashInfo first{4, 0.5f}, second{6, 0.25f};
    cache.SetFrame(floats.ref(), 0, &first);
    EXPECT_EQ(cache.GetFrame(0)->m_nDepth, 16);
    EXPECT_EQ(cache.UserData(0)->nFrame, 4);
    cache.SetFrame(bytes.ref(), 0, &second);
    ASSERT_EQ(cache.GetFrame(0)->m_nDepth, 4);
    EXPECT_EQ(cache.GetFrame(0)->m_pfPixelFormat, PixelFormatBGRA8);
    EXPECT_EQ(cache.UserData(0)->nFrame, 6);
    cache.SetFrame(wide.ref(), 0, nullptr);
    EXPECT_EQ(cache.GetFrame(0)->m_nWidth, 7);
    EXPECT_EQ(cache.UserData(0)->fIntensity, 0.25f);

    // Beyond the slots: nothing is written, the shared empty ones answer.
    cache.SetFrame(bytes.ref(), 1, &first);
    EXPECT_EQ(cache.GetFrame(1)->m_pBuffer, nullptr);
    EXPECT_EQ(cache.UserData(1)->nFrame, -1);

    // The snapshot's count survives a reset of everything.
    cache.m_nParamCount = 3;
    cache.Reset(0xFFFFFFFFu);
    EXPECT_EQ(cache.m_nParamCount, 3);
    EXPECT_EQ(cache.m_Params[99].Type, kCacheUnsetParam);
    EXPECT_EQ(cache.m_Params[99].llValue, -1);
    EXPECT_EQ(cache.GetFrame(0)->m_pBuffer, nullptr);

    // A frame without pixels empties the slot and its record.
    cache.SetFrame(bytes.ref(), 0, &first);
    CFrame empty;
    cache.SetFrame(empty, 0, &second);
    EXPECT_EQ(cache.GetFrame(0)->m_pBuffer, nullptr);
    EXPECT_EQ(cache.UserData(0)->nFrame, -1);

    Caches caches(1, &FakeClock);
    Caches::Region region(caches, 1);
    caches.GetCacheForCurrentThread(true)->SetFrame(floats.ref(), 0, &first);
    for (int format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
        TestFrame out(5, 3, format);
        const auto before = out.Snapshot();
        EXPECT_FALSE(caches.GetFrame(0, out.ref())) << "format " << format;
        EXPECT_TRUE(out.UnchangedOutside(before, {0, 0, 0, 0}));
    }
    TestFrame smaller(4, 3, PixelFormatBGRA32F), same(5, 3, PixelFormatBGRA32F);
    EXPECT_FALSE(caches.GetFrame(0, smaller.ref()));
    ASSERT_TRUE(caches.GetFrame(0, same.ref()));
    EXPECT_TRUE(rbtest::FramesNear(same, floats, rbtest::Whole(same)));
}

// ---------------------------------------------------------------------------
// Flash Calm's cache path

struct Clip {
    Clip(std::vector<int> const& levels, PixelFormat format, uint32_t instance) : host(levels, format, 0, instance)
    {
        EffectParam threshold{};
        threshold.fValue = 0.7f;
        threshold.Type = ParamTypeFloat;
        host.SetParamValue(0, threshold);
    }
    ~Clip() { effect->Release(); }

    std::unique_ptr<TestFrame> Render(int cur)
    {
        auto dst = std::make_unique<TestFrame>(6, 4, host.Frame(cur).format());
        RenderInfo info{};
        info.nSize = 64;
        info.dwFlags = 0x0F;
        info.dTime = cur / 25.0;
        info.dFrameRate = 25.0;
        info.dDuration = host.Count() / 25.0;
        info.dPixelAspect = 1.0;
        info.nField = 3;
        FrameParams s = host.Frame(cur).params(), d = dst->params();
        EXPECT_TRUE(effect->AsVideoEffect()->Render(&host, &s, nullptr, &d, &info));
        return dst;
    }
    bool Holds(TestFrame const& dst, int f) { return rbtest::FramesNear(dst, host.Frame(f), rbtest::Whole(dst)); }

    ClipHost host;
    CFlashRemover* effect = new CFlashRemover();
};

// An instance idle for more than 10000 ms loses its memory at the next
// lookup by any instance; one idle for exactly 10000 ms keeps it.
TEST(FlashCalmMemory, IdleMemoryExpires)
{
    CFlashRemover::m_StaticCache.SetClock(&FakeClock);
    for (uint32_t idle : {10000u, 10001u}) {
        SCOPED_TRACE("idle " + std::to_string(idle));
        g_now = 5000;
        Clip a({kNormal, kNormal + 2, kFlash}, PixelFormatBGRA8, 3001 + idle);
        Clip other({kNormal}, PixelFormatBGRA8, 4001 + idle);
        a.Render(0);
        a.Render(1);
        g_now = 5000 + idle;
        other.Render(0);
        // Kept: the flash takes the remembered frame; expired: the memory
        // restarts with the flash itself.
        EXPECT_TRUE(a.Holds(*a.Render(2), idle == 10000u ? 1 : 2));
    }
    CFlashRemover::m_StaticCache.SetClock(nullptr);
}

// Renders of several instances on several threads at once give each
// instance what a render on one thread gives it.
TEST(FlashCalmMemory, InstancesOnThreads)
{
    constexpr int kThreads = 4, kRounds = 20;
    const std::vector<int> levels = {kNormal, kNormal + 2, kFlash, kNormal + 4, kDark, kFlash, kNormal + 6, kFlash + 1};
    const int expected[] = {0, 1, 1, 3, 4, 5, 6, 6};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Clip clip(levels, t % 2 ? PixelFormatARGB32F : PixelFormatBGRA8, 5000 + static_cast<uint32_t>(t));
            for (int round = 0; round < kRounds; ++round)
                for (int f = 0; f < clip.host.Count(); ++f)
                    if (!clip.Holds(*clip.Render(f), expected[f]))
                        ++failures;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
