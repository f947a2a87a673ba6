// The engine's pool of warm frame buffers and the engine's instances, in
// process: every effect (the library's and the unregistered ones), the frame
// service and every library object is a user of the pool from its
// construction to its destruction.
#include "Common/FramePool.h"
#include "Effects/Basics.h"
#include "Effects/Contrast.h"
#include "Effects/FrameProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

std::size_t Users() { return FramePool::Engine()->GetUsage().users; }

TEST(EnginePool, EveryInstanceIsAUserForItsLife)
{
    ASSERT_NE(FramePool::Engine(), nullptr);
    struct Instance {
        std::string name;
        std::function<IUnknown*()> make;
    };
    std::vector<Instance> instances;
    for (unsigned i = 0; i < CBasics::EffectCount(); ++i)
        instances.push_back({"effect " + std::to_string(i), [i] { return CBasics::NewEffect(i); }});
    instances.push_back({"frame service", [] { return static_cast<IFrameProcessor*>(new FrameProcessor()); }});
    instances.push_back({"unregistered effect", [] { return static_cast<IVideoEffect*>(new CContrast()); }});
    for (Instance const& instance : instances) {
        SCOPED_TRACE(instance.name);
        const std::size_t before = Users();
        IUnknown* object = instance.make();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Users(), before + 1);
        object->AddRef();
        EXPECT_EQ(object->Release(), 1u);
        EXPECT_EQ(Users(), before + 1);  // the object lives on
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(Users(), before);
    }

    // A library object counts too, and so do the effects it creates. The
    // services keep every library object set up with them, so it lives on
    // after the caller's release.
    const std::size_t before = Users();
    IEffectLibrary* library = GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Users(), before + 1);
    IVideoEffect* effect = library->CreateEffect(6);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(Users(), before + 2);
    effect->Release();
    library->Release();
    EXPECT_EQ(Users(), before + 1);
}

// The host asks whether the engine may unload when it lets the engine go:
// the answer stays the library objects' count, and the idle buffers go.
TEST(EnginePool, AskingWhetherTheEngineMayUnloadDrainsThePool)
{
    FramePool* pool = FramePool::Engine();
    ASSERT_NE(pool, nullptr);
    {
        CFrame a, b;
        ASSERT_TRUE(a.Init(64, 32, 16, nullptr, PixelFormatBGRA32F, false));
        ASSERT_TRUE(b.Init(32, 16, 4, nullptr, PixelFormatBGRA8, false));
    }
    // A library object lives (the services keep it), so the pool would keep
    // the two buffers.
    IEffectLibrary* library = GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    library->Release();
    EXPECT_GE(pool->GetUsage().idleBuffers, 2u);
    EXPECT_EQ(CanUnloadDLLNow(), 0);
    const FramePool::Usage usage = pool->GetUsage();
    EXPECT_EQ(usage.idleBuffers, 0u);
    EXPECT_EQ(usage.idleBytes, 0u);
}

}  // namespace
