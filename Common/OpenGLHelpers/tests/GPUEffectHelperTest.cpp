// The GPU effect frame on Mesa with a real watch queue: messages around each
// render, the blend state and the binding undone on every exit, an integer
// status thrown through the effect included, and the argument checks.
#include "Common/OpenGLHelpers/GPUEffectHelper.h"
#include "Common/OpenGLHelpers/tests/support/FakeGPUEffect.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"
#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"
#include "tests/support/TempDir.h"

// Has to stand before the GL headers: glext.h declares prototypes such as glBlendEquationSeparate
// and glBlendFuncSeparate only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <regex>
#include <string>
#include <vector>

using gltest::FakeGPUEffect;
using gltest::GPUTest;
using gltest::WatchQueue;
namespace Testing = GPUWatching::GPUWatchTesting;

namespace {

// The one instance is a global, so Release only counts down and deletes nothing. A reference taken
// and not given back shows as a count that differs from the starting 1.
class FakeLibrary : public IEffectLibrary {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // This name is the second field of the messages, and the pattern in CheckPair spells it out,
    // so the two have to change together.
    char const* GetName() override { return "Varnook Reel Basics"; }
    IVideoEffect* CreateEffect(unsigned) override { return nullptr; }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IEngineServices* GetEngineServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }
    ULONG refs = 1;
};

FakeLibrary g_library;
// Hands out the global with one reference added, which the receiver has to release. If it does
// not, refs stays above 1 and ExpectStateUndone fails.
IEffectLibrary* ProvideLibrary()
{
    g_library.AddRef();  // the caller's reference
    return &g_library;
}

// Counts the waits the sender asks for. CountSleep returns at once, so a test that provokes a wait
// does not spend the time.
int g_sleeps = 0;
void CountSleep(long) { ++g_sleeps; }

class GPUEffectHelperTest : public GPUTest {
protected:
    void SetUp() override
    {
        GPUTest::SetUp();
        m_helper.SetParams(nullptr, nullptr);  // the effect binds its own helper
        Testing::Reset();
        // The key and the sleep function are set after Reset, so nothing an earlier test left
        // behind decides where the messages go.
        Testing::SetQueueKey(m_queue.Key());
        Testing::SetSleepFunction(CountSleep);
        g_sleeps = 0;
        SetEffectsLibraryProvider(ProvideLibrary);

        // A blend state of the host's that every call must give back.
        glBlendColor(0.125f, 0.25f, 0.5f, 1.0f);
        // RGB and alpha get different equations, and different factors on the next line, so a
        // restore that mixed up the two halves would be noticed.
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MIN);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
        // Blending is off by default in GL. It is switched on here so that finding it off
        // afterwards shows that the call itself did it.
        glEnable(GL_BLEND);
    }
    void TearDown() override
    {
        Testing::Reset();
        SetEffectsLibraryProvider(nullptr);
        GPUTest::TearDown();
    }

    // Asks GL itself, not the helper, and compares with the values SetUp left. It also checks that
    // the effect is unbound and that both reference counts are back at 1, so it has to be called
    // after the effect has returned or thrown.
    void ExpectStateUndone()
    {
        GLfloat colour[4] = {};
        glGetFloatv(GL_BLEND_COLOR, colour);
        // Exact comparison of floats is sound here: 0.125 and 0.5 are binary fractions and lose
        // nothing on the way through GL.
        EXPECT_EQ(colour[0], 0.125f);
        EXPECT_EQ(colour[2], 0.5f);
        GLint value = 0;
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
        EXPECT_EQ(value, GL_FUNC_ADD);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
        EXPECT_EQ(value, GL_MIN);
        glGetIntegerv(GL_BLEND_SRC_RGB, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_DST_RGB, &value);
        EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
        EXPECT_EQ(value, GL_ONE);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
        EXPECT_EQ(value, GL_ZERO);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending always ends off";
        EXPECT_EQ(m_effect.GetHost(), nullptr) << "unbound";
        EXPECT_EQ(m_effect.GetContext(), nullptr);
        EXPECT_EQ(m_host.References(), 1u) << "the GL services were released";
        EXPECT_EQ(g_library.refs, 1u);
    }

    // Goes through RenderGPU with the fixture's host, context and info. A test that has to vary
    // the host or the info calls RenderGPU directly.
    bool Render(TextureParams* src, TextureParams* dst)
    {
        return m_effect.RenderGPU(kRenderTypeDefault, &m_host, m_host.Context(), src, nullptr, dst, &m_info);
    }

    // The identifier of a start and end pair, after checking the texts.
    std::string CheckPair(gltest::WatchMessage const& start, gltest::WatchMessage const& end)
    {
        // Group 1 is the identifier in lower-case 8-4-4-4-12 hex form, group 2 the message type: 1
        // for the start, 2 for the end. The names of host, library and effect are fixed text.
        static std::regex const pattern(
            "Test Host;Varnook Reel Basics;Fake Effect;([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12});"
            "([12])");
        std::smatch a, b;
        EXPECT_TRUE(std::regex_match(start.text, a, pattern)) << start.text;
        EXPECT_TRUE(std::regex_match(end.text, b, pattern)) << end.text;
        // EXPECT_TRUE does not leave the function, so a text that did not match has to return
        // here, before groups are compared that do not exist. The caller then gets an empty
        // identifier.
        if (a.empty() || b.empty())
            return std::string();
        EXPECT_EQ(a[2], "1");
        EXPECT_EQ(b[2], "2");
        EXPECT_EQ(a[1], b[1]) << "one identifier per render";
        return a[1];
    }

    // As a member the queue exists before SetUp asks for its key, and it goes away only after
    // TearDown has reset the sender.
    WatchQueue m_queue;
    FakeGPUEffect m_effect;
    RenderInfo m_info{};
};

}  // namespace

TEST_F(GPUEffectHelperTest, ARenderIsBracketedByStartAndEndMessages)
{
    unsigned char const pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TextureParams& src = Texture(2, 1, PixelFormatBGRA8, pixels);
    TextureParams& dst = Texture(2, 1, PixelFormatARGB8);
    ASSERT_TRUE(Render(&src, &dst));
    EXPECT_EQ(m_effect.contextSeen, m_host.Context()) << "bound to the host's context during the render";
    EXPECT_EQ(m_effect.hostSeen, static_cast<IVideoHostGL*>(&m_host));
    // The source bytes are B, G, R, A and the target's are A, R, G, B, so each pixel comes out
    // reversed: 1, 2, 3, 4 becomes 4, 3, 2, 1.
    EXPECT_EQ(ReadBytes(dst), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));

    // Draining also empties the queue, so the count after the second render covers that render
    // alone.
    std::vector<gltest::WatchMessage> const messages = m_queue.Drain();
    ASSERT_EQ(messages.size(), 2u);
    std::string const first = CheckPair(messages[0], messages[1]);

    ASSERT_TRUE(Render(&src, &dst));
    std::vector<gltest::WatchMessage> const again = m_queue.Drain();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(CheckPair(again[0], again[1]), first) << "a fresh identifier per render";
    ExpectStateUndone();
    // The queue was there from the start, so neither render had a reason to wait for the tool.
    EXPECT_EQ(g_sleeps, 0);
}

TEST_F(GPUEffectHelperTest, AFailedRenderStillEndsAndRestores)
{
    m_effect.behaviour = FakeGPUEffect::Behaviour::Fail;
    TextureParams& src = Texture(2, 2, PixelFormatBGRA32F);
    TextureParams& dst = Texture(2, 2, PixelFormatBGRA32F);
    // A failure is answered with false, yet it leaves the same pair of messages and the same
    // clean-up as a good render.
    EXPECT_FALSE(Render(&src, &dst));
    std::vector<gltest::WatchMessage> const messages = m_queue.Drain();
    ASSERT_EQ(messages.size(), 2u);
    CheckPair(messages[0], messages[1]);
    ExpectStateUndone();
}

TEST_F(GPUEffectHelperTest, AnIntegerThrownThroughTheRenderUndoesEverything)
{
    m_effect.behaviour = FakeGPUEffect::Behaviour::Throw;
    TextureParams& src = Texture(2, 2, PixelFormatBGRA8);
    TextureParams& dst = Texture(2, 2, PixelFormatBGRA8);
    try {
        Render(&src, &dst);
        // Reached only if Render returns. The clean-up must let the exception pass and not turn it
        // into an answer of false.
        ADD_FAILURE() << "the status should travel through";
    } catch (int status) {
        EXPECT_EQ(status, 7);
    }
    std::vector<gltest::WatchMessage> const messages = m_queue.Drain();
    ASSERT_EQ(messages.size(), 2u) << "without the end message the tool reports a crash";
    CheckPair(messages[0], messages[1]);
    ExpectStateUndone();
}

TEST_F(GPUEffectHelperTest, BadArgumentsAnswerFalseBeforeAnyMessage)
{
    TextureParams& good = Texture(2, 2, PixelFormatBGRA8);
    TextureParams& dst = Texture(2, 2, PixelFormatBGRA8);
    // Copies that differ from a good texture in pfFormat alone, so a refusal can only come from
    // the format code.
    TextureParams gray = good, grayFloat = good, gpuCode = good, grayTarget = dst;
    gray.pfFormat = PixelFormatGray8;
    grayFloat.pfFormat = PixelFormatGray32F;
    gpuCode.pfFormat = PixelFormatGPUAlphaLast;
    grayTarget.pfFormat = PixelFormatGray8;
    IGLContext* const context = m_host.Context();
    // Each row spoils one argument and keeps the others good, so every check is exercised by
    // itself.
    struct Case {
        char const* name;
        IVideoHost* host;
        TextureParams* src;
        TextureParams* dst;
        RenderInfo* info;
    } const cases[] = {
        {"null host", nullptr, &good, &dst, &m_info},
        {"null info", &m_host, &good, &dst, nullptr},
        {"null src", &m_host, nullptr, &dst, &m_info},
        {"null dst", &m_host, &good, nullptr, &m_info},
        {"one-channel src", &m_host, &gray, &dst, &m_info},
        {"one-channel float src", &m_host, &grayFloat, &dst, &m_info},
        {"GPU-side src code", &m_host, &gpuCode, &dst, &m_info},
        {"one-channel dst", &m_host, &good, &grayTarget, &m_info},
    };
    for (Case const& c : cases) {
        EXPECT_FALSE(m_effect.RenderGPU(kRenderTypeDefault, c.host, context, c.src, nullptr, c.dst, c.info))
            << c.name;
    }
    m_host.SetOfferGL(false);
    EXPECT_FALSE(Render(&good, &dst)) << "host without GL services";
    m_host.SetOfferGL(true);

    // Looked at once, after all nine refusals: an empty queue means that none of them got as far
    // as the start message.
    EXPECT_TRUE(m_queue.Drain().empty());
    EXPECT_EQ(m_effect.contextSeen, nullptr) << "the effect never ran";
    EXPECT_EQ(m_host.References(), 1u);
}

TEST_F(GPUEffectHelperTest, AnUnwatchedRenderGoesOnWithoutEndMessage)
{
    // Replaces the key from SetUp with one that has no queue, and the engine path below points
    // into an empty directory, so there is no tool beside it to start either.
    Testing::SetQueueKey(gltest::UnusedQueueKey());
    testsupport::TempDir nowhere;
    Testing::SetEngineImagePath((nowhere / "ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
    TextureParams& src = Texture(1, 1, PixelFormatBGRA8);
    TextureParams& dst = Texture(1, 1, PixelFormatBGRA8);
    EXPECT_TRUE(Render(&src, &dst));
    // Start and end would make two waits if each looked for the tool. One wait shows that the end
    // message was not tried that way.
    EXPECT_EQ(g_sleeps, 1) << "only the start message looked for the tool";
    ExpectStateUndone();
    // A tool that did not come is not waited for again at every render.
    for (int render = 0; render < 11; ++render)
        EXPECT_TRUE(Render(&src, &dst));
    EXPECT_EQ(g_sleeps, 1);
}

TEST_F(GPUEffectHelperTest, CapabilityQueriesBindWithoutMessages)
{
    GPUCaps caps;
    // A value the query has to overwrite: without it, a reserved field left untouched could pass
    // for one set to 0.
    caps.nReserved = 99;
    ASSERT_TRUE(m_effect.GetGPUCaps(&m_host, m_host.Context(), &caps, kGPUCapsSize));
    EXPECT_EQ(caps.nReserved, 0);
    EXPECT_EQ(caps.bSupported, 1);
    EXPECT_EQ(m_effect.contextSeen, m_host.Context());
    EXPECT_TRUE(m_effect.occlusionFlagSeen) << "the context's capability record was copied";
    EXPECT_TRUE(m_queue.Drain().empty()) << "capability queries are not watched";
    ExpectStateUndone();

    // The record must be whole before the effect writes its 12 bytes.
    m_effect.contextSeen = nullptr;
    EXPECT_FALSE(m_effect.GetGPUCaps(&m_host, m_host.Context(), nullptr, kGPUCapsSize));
    // One byte short of the full record is refused, just like a null record or a null host.
    EXPECT_FALSE(m_effect.GetGPUCaps(&m_host, m_host.Context(), &caps, kGPUCapsSize - 1));
    EXPECT_FALSE(m_effect.GetGPUCaps(nullptr, m_host.Context(), &caps, kGPUCapsSize));
    m_host.SetOfferGL(false);
    EXPECT_FALSE(m_effect.GetGPUCaps(&m_host, m_host.Context(), &caps, kGPUCapsSize));
    // The field was cleared after the successful query, so null here proves that none of the four
    // refused calls reached the effect.
    EXPECT_EQ(m_effect.contextSeen, nullptr);

    // The host's own capability path reaches the same code.
    m_host.SetOfferGL(true);
    GPUCaps viaHost;
    EXPECT_TRUE(m_host.GetEffectCaps(&m_effect, viaHost));
    EXPECT_EQ(viaHost.bSupported, 1);
    // The path through the host has to give back its references too, which leaves the host's
    // starting count of 1.
    EXPECT_EQ(m_host.References(), 1u);
}
