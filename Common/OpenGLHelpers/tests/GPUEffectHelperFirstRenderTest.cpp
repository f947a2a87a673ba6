// The names in the watch messages are decided by the first GPU render of the
// process, so this runs in a program of its own: an empty host name and no
// effect library in the image give "Unknown" for the life of the process.
#include "Common/OpenGLHelpers/GPUEffectHelper.h"
#include "Common/OpenGLHelpers/tests/support/FakeGPUEffect.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"
#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"

#include <string>

namespace Testing = GPUWatching::GPUWatchTesting;

namespace {

class Library : public IEffectLibrary {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    char const* GetName() override { return "Later Library"; }
    IVideoEffect* CreateEffect(unsigned) override { return nullptr; }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IEngineServices* GetEngineServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }
};

Library g_later;
IEffectLibrary* ProvideLater() { return &g_later; }

}  // namespace

TEST(GPUEffectHelperFirstRender, NamesAreFixedByTheFirstRender)
{
    gltest::WatchQueue queue;
    Testing::SetQueueKey(queue.Key());
    gltest::GLTestHost host("");
    ASSERT_TRUE(host.Begin());
    TextureParams src = host.MakeTexture(1, 1, PixelFormatBGRA8, nullptr);
    TextureParams dst = host.MakeTexture(1, 1, PixelFormatBGRA8, nullptr);
    RenderInfo info{};
    gltest::FakeGPUEffect effect;

    ASSERT_TRUE(effect.RenderGPU(kRenderTypeDefault, &host, host.Context(), &src, nullptr, &dst, &info));
    host.SetHostName("Other Host");
    SetEffectsLibraryProvider(ProvideLater);
    ASSERT_TRUE(effect.RenderGPU(kRenderTypeDefault, &host, host.Context(), &src, nullptr, &dst, &info));

    std::vector<gltest::WatchMessage> const messages = queue.Drain();
    ASSERT_EQ(messages.size(), 4u);
    for (gltest::WatchMessage const& m : messages)
        EXPECT_EQ(m.text.rfind("Unknown;Unknown;Fake Effect;", 0), 0u) << m.text;

    host.FreeTexture(src);
    host.FreeTexture(dst);
    SetEffectsLibraryProvider(nullptr);
    Testing::Reset();
}
