// The Info and Help buttons of an effect, pressed in the stand-in editor with
// the real plug-in and the real engine: Info opens the engine's options and
// information window (headless, clicked through VARNOOK_WINDOW_CLICKS, its
// settings saved to the real Preferences files), Help opens the web help
// page through the URL opener (a recorder found first in PATH, so no browser
// starts).
#include "Common/Mac/RegistryHelper.h"
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/PluginFixture.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

avxhost::Editor& TheEditor()
{
    return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor;
}

std::string const kHost = "Avid Media Composer";

// The switch as the engine stored it in the user's Preferences ("" when unset).
std::string Stored(char const* key, char const* name)
{
    char value[64] = {};
    if (!RegistryHelper::GetRegistryKey(key, name, value, static_cast<int>(sizeof value)))
        return "";
    return value;
}

class EditorWindows : public mchosttest::PluginTest {
protected:
    EditorWindows() : PluginTest({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}) {}

    void SetUp() override
    {
        PluginTest::SetUp();
        testsupport::MakeDirs(m_bin.path());
        ASSERT_EQ(symlink(RB_URL_RECORDER, (m_bin.path() + "/xdg-open").c_str()), 0);
        char const* path = std::getenv("PATH");
        m_path = std::make_unique<testsupport::ScopedEnv>("PATH",
                                                          (m_bin.path() + ":" + (path ? path : "/usr/bin")).c_str());
        std::remove(OpenedFile().c_str());
    }

    // Presses the button in a new instance of the effect (a repeated press
    // of one instance's button may be taken for the same one); what the
    // plug-in and the engine printed meanwhile.
    std::string Press(unsigned effectIndex, acfUID const& button)
    {
        auto effect = mchosttest::Instance(TheEditor(), g_aedEffects[effectIndex].szDisplayName);
        EXPECT_NE(effect, nullptr);
        if (!effect)
            return "";
        testing::internal::CaptureStderr();
        EXPECT_EQ(effect->Press(button), ACF_OK);
        return testing::internal::GetCapturedStderr();
    }

    // Every URL the openers started so far were given, in order; waits for
    // them first (they are this process's only children).
    static std::vector<std::string> OpenedURLs()
    {
        int status = 0;
        while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
        }
        std::vector<std::string> urls;
        std::ifstream in(OpenedFile());
        for (std::string line; std::getline(in, line);)
            urls.push_back(line);
        return urls;
    }

    static std::string OpenedFile() { return std::string(std::getenv("HOME")) + "/opened-urls.txt"; }

    static std::string HelpURL(unsigned id)
    {
        return std::string(g_pdPluginMacInfo.pszHelpUrl) + "&collection=ReelBasics&platform=Mac&language=En&id=" +
               std::to_string(id);
    }

private:
    testsupport::TempDir m_bin;
    std::unique_ptr<testsupport::ScopedEnv> m_path;
};

bool Has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

TEST_F(EditorWindows, InfoOpensTheOptionsWindowForTheEditor)
{
    std::string const crop = Stored("Common", "Crop Overscan");
    std::string const forAll = Stored("Common", "Forced CPU");
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        SCOPED_TRACE(e);
        testsupport::ScopedEnv clicks("VARNOOK_WINDOW_CLICKS", "cancelButton");
        std::string const shown = Press(e, ID_InfoButton);
        for (char const* line : {
                 "[window] Varnook Reel Basics for Mac 3.0\n",
                 "[productLabel] Varnook Reel Basics for Mac 3.0\n",
                 "[versionLabel] Version 3.0 Build ",
                 "[optionsLabel] Options\n",
                 "[cropButton] [ ] Crop Overscan\n",
                 "[gpuForThisButton] [ ] Disable GPU for this product\n",
                 "[gpuForAllButton] [ ] Disable GPU for all products\n",
                 // The plug-in hands the engine a host first, so the GPU
                 // details can be shown.
                 "[gpuDetailsButton] GPU Details...\n",
                 "[helpButton] Help\n",
                 "[cancelButton] Cancel\n",
                 "[okButton] OK (default)\n",
                 "[click] Varnook Reel Basics for Mac 3.0: cancelButton\n",
             })
            EXPECT_TRUE(Has(shown, line)) << line << " in\n" << shown;
        // The editor has no knobs to drag: that row is gone.
        EXPECT_FALSE(Has(shown, "[knobsButton]")) << shown;
    }
    // Cancel saves nothing.
    EXPECT_EQ(Stored("Common", "Crop Overscan"), crop);
    EXPECT_EQ(Stored("Common", "Forced CPU"), forAll);
}

// Each window shows what the one before saved.
TEST_F(EditorWindows, OkInTheInfoWindowSavesTheSettingsAndWarnsOfTheGPUSwitchForAll)
{
    struct Case {
        char const* clicks;
        char const* cropShown;
        char const* forAllShown;
        char const* crop;
        char const* forAll;
        bool alert;
    };
    const Case cases[] = {
        {"cropButton,okButton", "[ ]", "[ ]", "yes", "no", false},
        {"cropButton,gpuForAllButton,okButton", "[x]", "[ ]", "no", "yes", true},
        {"gpuForAllButton,cancelButton,okButton", "[ ]", "[x]", "no", "yes", false},
        {"gpuForAllButton,okButton", "[ ]", "[x]", "no", "no", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.clicks);
        testsupport::ScopedEnv clicks("VARNOOK_WINDOW_CLICKS", c.clicks);
        std::string const shown = Press(0, ID_InfoButton);
        EXPECT_TRUE(Has(shown, std::string("[cropButton] ") + c.cropShown + " Crop Overscan\n")) << shown;
        EXPECT_TRUE(Has(shown, std::string("[gpuForAllButton] ") + c.forAllShown + " Disable GPU for all products\n"))
            << shown;
        EXPECT_EQ(Stored("Common", "Crop Overscan"), c.crop);
        EXPECT_EQ(Stored("Common", "Forced CPU"), c.forAll);
        EXPECT_EQ(Has(shown, "[alert] GPU changes will not take effect for other Varnookware collections until you "
                             "close and restart " +
                                 kHost + ".\n"),
                  c.alert)
            << shown;
    }
}

TEST_F(EditorWindows, HelpOpensTheEffectsWebHelpPage)
{
    std::vector<std::string> expected;
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        Press(e, ID_HelpButton);
        expected.push_back(HelpURL(e + 101));
        // One at a time: the openers run side by side.
        EXPECT_EQ(OpenedURLs(), expected);
    }
    ASSERT_FALSE(expected.empty());
    // The Help button of the options window asks for the window's own page.
    testsupport::ScopedEnv clicks("VARNOOK_WINDOW_CLICKS", "helpButton,cancelButton");
    Press(0, ID_InfoButton);
    expected.push_back(HelpURL(300));
    EXPECT_EQ(OpenedURLs(), expected);
}

// Where no opener can be started, the user hears which page did not open.
TEST_F(EditorWindows, HelpWithoutAnOpenerSaysWhichPageDidNotOpen)
{
    testsupport::TempDir empty;
    testsupport::ScopedEnv path("PATH", empty.path().c_str());
    std::string const said = Press(0, ID_HelpButton);
    EXPECT_TRUE(Has(said, "[Varnook] cannot open " + HelpURL(101) + ": xdg-open: No such file or directory\n"))
        << said;
    EXPECT_TRUE(OpenedURLs().empty());
}

}  // namespace
