// Open and save panels of the headless backend: scripted answers, the
// unattended cancel, the save panel's required file type.
#include "Platform/ui/Panels.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The headless backend and the choice of backend are both shared by the process, so a queued
// answer, a presenter or a replaced backend would reach the next test if it stayed. Passing null
// to SetPanelBackend brings the headless one back.
class PanelsTest : public testing::Test {
protected:
    void SetUp() override { ui::HeadlessPanels().Reset(); }
    void TearDown() override
    {
        ui::HeadlessPanels().Reset();
        ui::SetPanelBackend(nullptr);
    }
};

// The type comes without its dot and is used twice, in the suggested name and as the one allowed
// file type: "x" gives "MyPreset.x" and {"x"}.
ui::PanelRequest SaveRequest(std::string type)
{
    ui::PanelRequest r;
    r.kind = ui::PanelKind::Save;
    r.directory = "/home/x";
    r.suggestedName = "MyPreset." + type;
    r.fileTypes.push_back(type);
    return r;
}

TEST_F(PanelsTest, UnscriptedPanelsAreCancelledAndRecorded)
{
    ui::PanelRequest open;
    open.fileTypes = {"fxprbsa"};
    // With nothing queued and no presenter, the run would next look at the environment, so this
    // test relies on neither panel variable being set.
    EXPECT_FALSE(ui::RunPanel(open).ok);
    EXPECT_FALSE(ui::RunPanel(SaveRequest("fxprbsa")).ok);
    const auto shown = ui::HeadlessPanels().Shown();
    // An assert, since the lines below index into the list. Cancelled requests are recorded too,
    // in the order they were run.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ui::PanelKind::Open);
    EXPECT_EQ(shown[1].kind, ui::PanelKind::Save);
    EXPECT_EQ(shown[1].suggestedName, "MyPreset.fxprbsa");
}

TEST_F(PanelsTest, UnscriptedPanelsTakeTheirKindsVariable)
{
    // The kind is left at its default, Open, which is what makes the run below read the open
    // variable.
    ui::PanelRequest open;
    {
        testsupport::ScopedEnv openPath("VARNOOK_OPEN_PANEL", "/d/in.fxprbsa");
        // The path has no extension on purpose: an answer from the environment gets the required
        // type like any other, so "/d/out" comes back as "/d/out.fxprbsa".
        testsupport::ScopedEnv savePath("VARNOOK_SAVE_PANEL", "/d/out");
        ui::PanelResult const r = ui::RunPanel(open);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.paths, std::vector<std::string>{"/d/in.fxprbsa"});
        ui::PanelResult const s = ui::RunPanel(SaveRequest("fxprbsa"));
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.paths, std::vector<std::string>{"/d/out.fxprbsa"});
        // A script comes first.
        ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Cancelled());
        // The variable is still set in this scope, so a queued cancel counts as an answer and not
        // as the lack of one.
        EXPECT_FALSE(ui::RunPanel(open).ok);
    }
    // An empty value is the same as no variable. The save variable went with the scope above, so
    // the save panel is cancelled as well.
    testsupport::ScopedEnv empty("VARNOOK_OPEN_PANEL", "");
    EXPECT_FALSE(ui::RunPanel(open).ok);
    EXPECT_FALSE(ui::RunPanel(SaveRequest("fxprbsa")).ok);
}

TEST_F(PanelsTest, SavePanelAppendsTheRequiredType)
{
    struct Case {
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/name", "/d/name.fxprbsg"},
        {"/d/name.fxprbsg", "/d/name.fxprbsg"},
        {"/d/name.FXPRBSG", "/d/name.FXPRBSG"},  // the type is matched ignoring case
        {"/d/name.txt", "/d/name.txt.fxprbsg"},
        {"/d.x/name", "/d.x/name.fxprbsg"},  // a dot in a folder is no extension
    };
    for (const Case& c : cases) {
        // One answer is queued just before each run, so an answer can't slip into the next case.
        ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Chosen(c.chosen));
        const ui::PanelResult r = ui::RunPanel(SaveRequest("fxprbsg"));
        ASSERT_TRUE(r.ok) << c.chosen;
        ASSERT_EQ(r.paths.size(), 1u);
        EXPECT_EQ(r.paths[0], c.expected) << c.chosen;
    }
}

TEST_F(PanelsTest, AnswersAreTakenInOrderAndThePresenterWins)
{
    ui::PanelRequest open;
    open.fileTypes = {"fxp"};
    ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Chosen("/a.fxp"));
    ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Cancelled());
    EXPECT_EQ(ui::RunPanel(open).paths.at(0), "/a.fxp");
    EXPECT_FALSE(ui::RunPanel(open).ok);

    // This answer stays in the queue: while a presenter is set it is asked instead. It sees the
    // request, so the folder "/dir" turns up in the path it makes.
    ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Chosen("/queued.fxp"));
    ui::HeadlessPanels().SetPresenter([](ui::PanelRequest const& r) {
        return ui::PanelResult::Chosen(r.directory + "/from-presenter.fxp");
    });
    open.directory = "/dir";
    EXPECT_EQ(ui::RunPanel(open).paths.at(0), "/dir/from-presenter.fxp");
}

TEST_F(PanelsTest, BrokenAnswersCountAsCancel)
{
    // Two ways to say yes without naming a file: no path at all, and one empty path. The required
    // type must not turn the empty path into ".x", which would look like a real choice.
    ui::PanelResult okWithoutPath;
    okWithoutPath.ok = true;
    ui::HeadlessPanels().QueueAnswer(okWithoutPath);
    ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Chosen(""));
    EXPECT_FALSE(ui::RunPanel(SaveRequest("x")).ok);
    EXPECT_FALSE(ui::RunPanel(SaveRequest("x")).ok);

    // The exception has to be caught on the way out of RunPanel, or it would end this test instead
    // of reading as a cancel.
    ui::HeadlessPanels().SetPresenter([](ui::PanelRequest const&) -> ui::PanelResult {
        throw std::runtime_error("script failed");
    });
    EXPECT_FALSE(ui::RunPanel(SaveRequest("x")).ok);
}

TEST_F(PanelsTest, SingleSelectionKeepsOnePath)
{
    // The same two-path answer is queued twice, so the request's flag alone makes the difference:
    // one path is kept without it, both with it.
    ui::PanelResult two = ui::PanelResult::Chosen("/a");
    two.paths.push_back("/b");
    ui::HeadlessPanels().QueueAnswer(two);
    ui::HeadlessPanels().QueueAnswer(two);
    ui::PanelRequest open;
    EXPECT_EQ(ui::RunPanel(open).paths.size(), 1u);
    open.allowsMultipleSelection = true;
    EXPECT_EQ(ui::RunPanel(open).paths.size(), 2u);
}

TEST_F(PanelsTest, AnotherBackendTakesThePanels)
{
    struct Fixed : ui::PanelBackend {
        char const* Name() const override { return "fixed"; }
        ui::PanelResult Run(ui::PanelRequest const&) override { return ui::PanelResult::Chosen("/fixed/p"); }
    } fixed;
    ui::SetPanelBackend(&fixed);
    EXPECT_STREQ(ui::CurrentPanelBackend().Name(), "fixed");
    // The type is added after the backend's Run returns: it answers "/fixed/p" and the caller gets
    // "/fixed/p.e". A backend therefore need not add it itself.
    EXPECT_EQ(ui::RunPanel(SaveRequest("e")).paths.at(0), "/fixed/p.e");
    EXPECT_TRUE(ui::HeadlessPanels().Shown().empty());
    // The backend is held by pointer and this one lives on the stack, so it is taken out before
    // the test body ends.
    ui::SetPanelBackend(nullptr);
    EXPECT_STREQ(ui::CurrentPanelBackend().Name(), "headless");
}

TEST_F(PanelsTest, PathHasExtension)
{
    EXPECT_TRUE(ui::PathHasExtension("/a/b.fxprbsa", "FXPrbsA"));
    EXPECT_FALSE(ui::PathHasExtension("/a/b.fxprbsa", "fxprbsb"));
    // An empty type asks whether there is any extension. Only the last path component counts, so
    // the dot in "/a.d/b" doesn't.
    EXPECT_TRUE(ui::PathHasExtension("/a/b.anything", ""));
    EXPECT_FALSE(ui::PathHasExtension("/a.d/b", ""));
    EXPECT_FALSE(ui::PathHasExtension("", "x"));
}

TEST_F(PanelsTest, HomeDirectoryIsHome)
{
    EXPECT_EQ(ui::HomeDirectory(), testsupport::ProcessRoot() + "/home");
    testsupport::ScopedEnv noHome("HOME", "");
    EXPECT_FALSE(ui::HomeDirectory().empty());  // the password database's entry
}

}  // namespace
