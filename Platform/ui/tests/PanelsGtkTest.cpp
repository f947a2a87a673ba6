// Open and save panels drawn by the GTK3 backend under Xvfb, answered in the
// file chooser as a user would: the path entered, then Open, Save or Cancel.
#include "Platform/ui/Panels.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkBackend.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The toolkit chosen once for the process, as the engine chooses it.
VKUIGtkAnswerNextPanelProc Answer()
{
    static VKUIGtkAnswerNextPanelProc answer = []() -> VKUIGtkAnswerNextPanelProc {
        setenv("VK_UI", "gtk", 1);
        if (!ui::ChooseBackend(RB_GTK_MODULE)) return nullptr;
        void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        return module ? reinterpret_cast<VKUIGtkAnswerNextPanelProc>(dlsym(module, "VKUIGtkAnswerNextPanel"))
                      : nullptr;
    }();
    return answer;
}

class PanelsGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_NE(Answer(), nullptr);
        ASSERT_STREQ(ui::CurrentPanelBackend().Name(), "gtk");
        for (char const* name : {"a.rbp", "B.RBP", "c.png"}) testsupport::WriteFile(dir.path() + "/" + name, "x");
        testsupport::MakeDirs(dir.path() + "/other");
    }

    testsupport::TempDir dir;
};

// The module tells a program that cannot reach the window stand-in (the
// editor, which decides on it whether a panel can be answered) that the
// toolkit started.
TEST_F(PanelsGtkTest, TheModuleSaysTheToolkitStarted)
{
    void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto const started = reinterpret_cast<ui::VKUIToolkitStartedProc>(dlsym(module, ui::kToolkitStartedSymbol));
    dlclose(module);
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started());
}

TEST_F(PanelsGtkTest, AnsweredPanelsGiveTheChosenPath)
{
    struct Case {
        char const* what;
        ui::PanelKind kind;
        std::string answer;  // "" presses Cancel
        std::vector<std::string> expected;
    };
    std::string const d = dir.path();
    const Case cases[] = {
        {"open", ui::PanelKind::Open, d + "/a.rbp", {d + "/a.rbp"}},
        {"open, type in capitals", ui::PanelKind::Open, d + "/B.RBP", {d + "/B.RBP"}},
        {"open, cancelled", ui::PanelKind::Open, "", {}},
        {"open, a file of another type is not listed", ui::PanelKind::Open, d + "/c.png", {}},
        {"save, extension added", ui::PanelKind::Save, d + "/mine", {d + "/mine.rbp"}},
        {"save in another folder", ui::PanelKind::Save, d + "/other/Warm.rbp", {d + "/other/Warm.rbp"}},
        {"save, cancelled", ui::PanelKind::Save, "", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ui::PanelRequest request;
        request.kind = c.kind;
        request.directory = d;
        request.fileTypes = {"rbp"};
        if (c.kind == ui::PanelKind::Save) request.suggestedName = "MyPreset.rbp";
        Answer()(c.answer.c_str());
        ui::PanelResult const result = ui::RunPanel(request);
        EXPECT_EQ(result.ok, !c.expected.empty());
        EXPECT_EQ(result.paths, c.expected);
    }
}

// A process nobody can click in takes its file from the environment, with a
// display too; no panel is shown (an unanswered one would wait for ever).
TEST_F(PanelsGtkTest, AFileNamedInTheEnvironmentAnswersWithoutAPanel)
{
    testsupport::ScopedEnv open("VARNOOK_OPEN_PANEL", (dir.path() + "/a.rbp").c_str());
    testsupport::ScopedEnv save("VARNOOK_SAVE_PANEL", (dir.path() + "/saved").c_str());
    ui::PanelRequest request;
    request.fileTypes = {"rbp"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunPanel(request).paths, std::vector<std::string>{dir.path() + "/a.rbp"});
    request.kind = ui::PanelKind::Save;
    EXPECT_EQ(ui::RunPanel(request).paths, std::vector<std::string>{dir.path() + "/saved.rbp"});
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[answer] " + dir.path() + "/saved (environment)"), std::string::npos) << err;
}

}  // namespace
