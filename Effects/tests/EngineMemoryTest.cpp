// The memory the engine keeps after rendering: the scratch frames its pool
// keeps warm go back to the system when the last instance of the engine is
// released, and when the host asks whether the engine may unload. A program
// of its own: the process's size is measured, and no earlier test may have
// made a library object of the engine in process (the services keep every
// one of them for good).
#include "Common/FramePool.h"
#include "Effects/Basics.h"
#include "tests/support/ProcessMemory.h"
#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>

using memorytest::BytesInUse;
using memorytest::kResidentSizeTells;
using memorytest::ResidentBytes;

namespace {

// Float frames of 1080 rows, so that one scratch frame (32 MiB) stands far
// above what the process's size moves by otherwise.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 16;
// What the process may have grown by for good over a render (the engine's
// tables and threads, the C library's bookkeeping; under 2 MiB here).
constexpr std::size_t kMargin = std::size_t(8) << 20;

// Gentle Haze blurs the frame into a scratch frame of the source's size.
constexpr unsigned kGentleHaze = 6;

std::size_t MiB(std::size_t bytes) { return bytes >> 20; }

// The C library as in a host that has rendered for a while: it has freed
// a frame-sized block, and from then on serves blocks of that size from its
// own heap, where freed memory stays with it until it is trimmed.
void FreeAFrameSizedBlock()
{
    void* block = std::malloc(kFrameBytes + 4096);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[0] = 1;
    std::free(block);
}

// A float source and destination (touched: filled with the fixture's
// sentinel bytes), and a host answering the effect's defaults.
struct Render {
    Render() : src(kWidth, kHeight, PixelFormatBGRA32F), dst(kWidth, kHeight, PixelFormatBGRA32F)
    {
        FreeAFrameSizedBlock();
        info.nSize = sizeof(RenderInfo);
        info.dwFlags = 0x0F;
        info.dPixelAspect = 1.0;
        info.nField = 3;
    }
    bool Through(IVideoEffect* effect)
    {
        effecttest::TestHost host;
        EffectParamSetup setup{};
        for (unsigned i = 0; effect->EnumParam(i, &setup); ++i)
            host.SetParamValue(i, setup.Param);
        FrameParams s = src.params(), d = dst.params();
        return effect->Render(&host, &s, nullptr, &d, &info);
    }
    rbtest::TestFrame src, dst;
    RenderInfo info{};
};

// Two effects in process (no library object): while one lives its renders
// reuse the warm scratch frame; when the last goes, the pool holds nothing
// and the process is back to its size before the renders.
TEST(EngineMemory, TheLastInstanceReleasedLeavesThePoolEmpty)
{
    FramePool* pool = FramePool::Engine();
    ASSERT_NE(pool, nullptr);
    Render render;
    const std::size_t before = ResidentBytes();
    IVideoEffect* first = CBasics::NewEffect(kGentleHaze);
    IVideoEffect* second = CBasics::NewEffect(kGentleHaze);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(render.Through(first));
    const std::size_t fresh = pool->GetUsage().fresh;
    first->Release();
    EXPECT_GE(pool->GetUsage().idleBytes, kFrameBytes);
    EXPECT_TRUE(render.Through(second));
    EXPECT_EQ(pool->GetUsage().fresh, fresh);  // warm: nothing allocated afresh
    const std::size_t warm = ResidentBytes();
    second->Release();

    const FramePool::Usage usage = pool->GetUsage();
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.idleBytes, 0u);
    EXPECT_EQ(usage.lentBuffers, 0u);
    if (kResidentSizeTells) {
        const std::size_t after = ResidentBytes();
        EXPECT_GE(warm, before + kFrameBytes);
        EXPECT_LE(after, before + kMargin)
            << "MiB before the renders: " << MiB(before) << ", warm: " << MiB(warm) << ", after: " << MiB(after);
    }
}

// The engine bundle as a host drives it: a library object, an effect for the
// render, both released, then the host asks whether the engine may unload.
// The services keep the library object, so the answer is no, but the warm
// scratch frames go back all the same.
TEST(EngineMemory, TheHostLettingGoOfTheEngineGetsTheMemoryBack)
{
    void* module = dlopen(RB_ENGINE_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto getLibrary = reinterpret_cast<GetEffectsLibraryProc>(dlsym(module, "GetEffectsLibrary"));
    auto canUnload = reinterpret_cast<CanUnloadDLLNowProc>(dlsym(module, "CanUnloadDLLNow"));
    ASSERT_NE(getLibrary, nullptr);
    ASSERT_NE(canUnload, nullptr);

    Render render;
    const std::size_t before = ResidentBytes();
    IEffectLibrary* library = getLibrary();
    ASSERT_NE(library, nullptr);
    IVideoEffect* effect = library->CreateEffect(kGentleHaze);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(render.Through(effect));
    effect->Release();
    library->Release();
    const std::size_t warmResident = ResidentBytes();
    const std::size_t warmInUse = BytesInUse();

    EXPECT_EQ(canUnload(), 0);
    const std::size_t inUse = BytesInUse();
    EXPECT_GE(warmInUse, inUse + kFrameBytes) << "MiB in use while warm: " << MiB(warmInUse) << ", after: " << MiB(inUse);
    if (kResidentSizeTells) {
        const std::size_t after = ResidentBytes();
        EXPECT_GE(warmResident, before + kFrameBytes);
        EXPECT_LE(after, before + kMargin) << "MiB before the render: " << MiB(before)
                                           << ", warm: " << MiB(warmResident) << ", after: " << MiB(after);
    }
    // The services live on inside: the engine stays loaded, as in a host.
}

}  // namespace
