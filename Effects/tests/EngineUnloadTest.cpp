// The engine bundle unloaded: the scratch frames its renders kept warm are
// given back to the process. A program of its own, since every other test
// program keeps the engine loaded for good.
#include "Effects/EffectInterfaces.h"
#include "tests/support/ProcessMemory.h"
#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// Unloading the engine unmaps its globals, the roots of what it keeps for the
// life of the process (the services and the library object they hold): the
// leak check would take those for leaks.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return 1; }
#endif

using memorytest::BytesInUse;

namespace {

TEST(EngineUnload, WarmScratchFramesAreFreed)
{
    void* module = dlopen(RB_ENGINE_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto getLibrary = reinterpret_cast<GetEffectsLibraryProc>(dlsym(module, "GetEffectsLibrary"));
    ASSERT_NE(getLibrary, nullptr);

    // Edge Trim's Overlay style keeps a scaled copy of the frame in scratch
    // memory for the length of a render.
    constexpr int kWidth = 960, kHeight = 540;
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight * 16;
    {
        rbtest::TestFrame src(kWidth, kHeight, PixelFormatBGRA32F), dst(kWidth, kHeight, PixelFormatBGRA32F);
        src.FillRandom(3);
        IEffectLibrary* library = getLibrary();
        ASSERT_NE(library, nullptr);
        IVideoEffect* effect = library->CreateEffect(1);
        ASSERT_NE(effect, nullptr);
        ASSERT_STREQ(effect->GetName(), "Edge Trim");
        effecttest::TestHost host;
        EffectParam overlay{};
        overlay.nChoice = 1;
        overlay.Type = ParamTypeChoice;
        host.SetParamValue(3, overlay);
        RenderInfo info{};
        info.nSize = sizeof(RenderInfo);
        info.dwFlags = 0x0F;
        info.dPixelAspect = 1.0;
        info.nField = 3;
        FrameParams s = src.params(), d = dst.params();
        EXPECT_TRUE(effect->Render(&host, &s, nullptr, &d, &info));
        effect->Release();
        library->Release();
    }
    const std::size_t warm = BytesInUse();
    ASSERT_EQ(dlclose(module), 0) << dlerror();
    const std::size_t after = BytesInUse();
    EXPECT_GE(warm, after + frameBytes) << "in use while loaded: " << warm << ", after unloading: " << after;
}

}  // namespace
