/*
 * Reads XML layouts into windows and then drives such windows through the headless backend. One
 * sample layout serves both halves: the layout tests check the fields read from it, and the window
 * fixture parses it afresh for each test. Clicks, hovers, closes and scripted clicks go in at the
 * window and come out as delegate events, which the tests compare in order. The headless backend
 * is shared by the process and keeps a list of open windows, so the fixture resets it after each
 * test. The last test covers the choice of backend, which is made once per process.
 */
#include "Common/tests/LocaleSwitch.h"
#include "Platform/ui/Alert.h"
#include "Platform/ui/Layout.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowBackend.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Each control carries one thing to check: an escaped title, a set checkbox, a default button, a
// disabled one, a hidden one, a fractional alpha, and a text view with neither title nor action.
// Flags are written both as "1" or "0" and as "yes". The window tests depend on these values too,
// so a change here moves their expected events and printed lines.
const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment is allowed -->
<window id="Test" title="Hello" width="300" height="120">
  <control id="label" kind="label" x="10" y="80" w="200" h="17" title="A &amp; B"/>
  <control id="check" kind="checkbox" x="10" y="50" w="200" h="22" title="Check" action="check:" state="1"/>
  <control id="ok" kind="button" x="200" y="10" w="86" h="34" title="OK" action="ok:" default="1"/>
  <control id="off" kind="button" x="100" y="10" w="86" h="34" title="Off" action="off:" enabled="0"/>
  <control id="gone" kind="button" x="10" y="10" w="86" h="34" action="gone:" hidden="yes"/>
  <control id="logo" kind="imagebutton" x="250" y="70" w="40" h="40" alpha="0.7" action="site:"/>
  <control id="text" kind="textview" x="10" y="10" w="10" h="10"/>
</window>
)";

TEST(LayoutTest, ReadsWindowAndControlsInFileOrder)
{
    ui::Window w;
    ASSERT_EQ(ui::ParseLayout(kLayout, w), ui::LayoutResult::Loaded);
    EXPECT_EQ(w.id, "Test");
    EXPECT_EQ(w.title, "Hello");
    EXPECT_EQ(w.width, 300);
    EXPECT_EQ(w.height, 120);
    // An assert, because the loop below indexes the controls by position.
    ASSERT_EQ(w.controls.size(), 7u);
    const std::vector<std::string> ids = {"label", "check", "ok", "off", "gone", "logo", "text"};
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(w.controls[i].id, ids[i]);
    ui::Control const* label = w.Find("label");
    EXPECT_EQ(label->title, "A & B");
    EXPECT_EQ(label->frame, (ui::Rect{10, 80, 200, 17}));
    EXPECT_TRUE(w.Find("check")->state);
    EXPECT_EQ(w.Find("check")->kind, ui::ControlKind::CheckBox);
    EXPECT_TRUE(w.Find("ok")->isDefault);
    EXPECT_EQ(w.Find("ok")->action, "ok:");
    EXPECT_FALSE(w.Find("off")->enabled);
    EXPECT_TRUE(w.Find("gone")->hidden);
    EXPECT_DOUBLE_EQ(w.Find("logo")->alpha, 0.7);
    EXPECT_EQ(w.Find("text")->kind, ui::ControlKind::TextView);
    // An unknown id gives null, not an error, so callers have to check before they use the result.
    EXPECT_EQ(w.Find("nothing"), nullptr);
    // Every id in the list must be present; one missing id is enough for false.
    EXPECT_TRUE(ui::HasControls(w, {"ok", "text"}));
    EXPECT_FALSE(ui::HasControls(w, {"ok", "cancel"}));
}

// Layouts are files of ours with a decimal point: read the same under a
// process locale with a decimal comma (GTK sets the user's locale).
TEST(LayoutTest, NumbersReadTheSameWhateverTheProcessLocale)
{
    localetest::ScopedLocale locale(localetest::kLatin1Comma);
    ASSERT_TRUE(locale.ok()) << "localedef could not build " << localetest::kLatin1Comma;
    ui::Window w;
    ASSERT_EQ(ui::ParseLayout(kLayout, w), ui::LayoutResult::Loaded);
    // A reader that followed the locale would stop at the point in "0.7" and give 0.
    EXPECT_DOUBLE_EQ(w.Find("logo")->alpha, 0.7);
    EXPECT_EQ(w.Find("label")->frame, (ui::Rect{10, 80, 200, 17}));
}

TEST(LayoutTest, BrokenLayoutsLeaveTheWindowAlone)
{
    // From the outside in: text that is no XML, a wrong root, a window size that is missing, zero
    // or no number, then controls with no id, an unknown kind, a missing or negative side, a flag
    // that is neither yes nor no, an id used twice, and an element that is no control. "nan" has
    // its own case because common number parsers accept it.
    const char* const broken[] = {
        "",
        "not xml",
        "<window width=\"10\" height=\"10\"><control",
        "<panel width=\"10\" height=\"10\"/>",
        "<window width=\"10\"/>",
        "<window width=\"0\" height=\"10\"/>",
        "<window width=\"ten\" height=\"10\"/>",
        "<window width=\"10\" height=\"nan\"/>",
        "<window width=\"10\" height=\"10\"><control kind=\"label\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></window>",
        "<window width=\"10\" height=\"10\"><control id=\"a\" kind=\"slider\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></window>",
        "<window width=\"10\" height=\"10\"><control id=\"a\" kind=\"label\" x=\"0\" y=\"0\" w=\"1\"/></window>",
        "<window width=\"10\" height=\"10\"><control id=\"a\" kind=\"label\" x=\"0\" y=\"0\" w=\"-1\" h=\"1\"/></window>",
        "<window width=\"10\" height=\"10\"><control id=\"a\" kind=\"label\" x=\"0\" y=\"0\" w=\"1\" h=\"1\" hidden=\"maybe\"/></window>",
        "<window width=\"10\" height=\"10\"><control id=\"a\" kind=\"label\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>"
        "<control id=\"a\" kind=\"label\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></window>",
        "<window width=\"10\" height=\"10\"><button/></window>",
    };
    for (char const* text : broken) {
        ui::Window w;
        // A title set beforehand shows whether a failed parse wrote anything. In the later cases
        // the window element itself is good and only a control is wrong, so nothing may be stored
        // until the whole text has been checked.
        w.title = "kept";
        EXPECT_EQ(ui::ParseLayout(text, w), ui::LayoutResult::Broken) << text;
        EXPECT_EQ(w.title, "kept");
        EXPECT_TRUE(w.controls.empty());
    }
}

// Nested deep enough to overflow the parser's stack, or bytes that are no
// UTF-8 (the parser reads past the end of a text that ends inside a
// character): broken, unread.
TEST(LayoutTest, LayoutsTheParserCannotReadSafelyAreBroken)
{
    std::string deep = "<window width=\"10\" height=\"10\">";
    // The elements are never closed; the depth alone has to be enough to turn the text down before
    // the parser goes down into it.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/Deep.nib";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read below.
    std::ofstream(path) << deep;
    // In UTF-8 the byte E9 announces two more bytes, but a quote follows. C3 announces one more,
    // and there the text ends.
    const std::string cases[] = {deep, "<window width=\"10\" height=\"10\" title=\"\xE9\"/>",
                                 "<window width=\"10\" height=\"10\" title=\"\xC3"};
    for (std::string const& text : cases) {
        ui::Window w;
        EXPECT_EQ(ui::ParseLayout(text, w), ui::LayoutResult::Broken) << text.substr(0, 60);
    }
    ui::Window w;
    // The same deep text from a file, to show that loading by path goes through the same check.
    EXPECT_EQ(ui::LoadLayout(path, w), ui::LayoutResult::Broken);
}

TEST(LayoutTest, LoadsFromAFileAndTellsAMissingOne)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/Test.nib";
    std::ofstream(path) << kLayout;
    ui::Window w;
    EXPECT_EQ(ui::LoadLayout(path, w), ui::LayoutResult::Loaded);
    EXPECT_EQ(w.controls.size(), 7u);
    ui::Window other;
    EXPECT_EQ(ui::LoadLayout(dir.path() + "/None.nib", other), ui::LayoutResult::Missing);
    // A folder exists, so it isn't reported as missing, but it can't be read as a layout either.
    EXPECT_EQ(ui::LoadLayout(dir.path(), other), ui::LayoutResult::Broken);  // a folder
}

TEST(RectTest, InteriorsOverlap)
{
    const ui::Rect a{0, 0, 10, 10};
    // Only a shared area counts. The first rectangle covers x from 0 to 10, so one that starts at
    // x 10 merely touches it, while one lying wholly inside it does overlap.
    EXPECT_TRUE(a.Intersects({5, 5, 10, 10}));
    EXPECT_TRUE(a.Intersects({2, 2, 1, 1}));
    EXPECT_FALSE(a.Intersects({10, 0, 5, 5}));  // touching edges
    EXPECT_FALSE(a.Intersects({0, 10, 5, 5}));
    EXPECT_FALSE(a.Intersects({20, 20, 5, 5}));
}

class Recorder : public ui::WindowDelegate {
public:
    void PerformAction(ui::Window&, std::string const& action, ui::Control& sender) override
    {
        // The sender's state is added at the moment of the call: a checkbox that has just been set
        // logs "check:on", one that has just been cleared logs "check:".
        events.push_back(action + (sender.state ? "on" : ""));
    }
    void MouseEntered(ui::Window&, ui::Control& c) override { events.push_back("enter " + c.id); }
    void MouseExited(ui::Window&, ui::Control& c) override { events.push_back("exit " + c.id); }
    void WindowWillClose(ui::Window&) override { events.push_back("close"); }
    std::vector<std::string> events;
};

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ui::ParseLayout(kLayout, window), ui::LayoutResult::Loaded);
        window.SetDelegate(&recorder);
    }
    // TearDown runs before the fixture's members are destroyed, so the backend is reset while the
    // window still exists.
    void TearDown() override { ui::HeadlessWindows().Reset(); }
    ui::Window window;
    Recorder recorder;
};

TEST_F(HeadlessWindowTest, ClicksReachTheDelegateOnlyFromVisibleEnabledControlsOfShownWindows)
{
    // A click on a window that isn't shown is dropped, not kept for later: the full list below
    // starts with the click made after Show.
    window.UserClicked("ok");  // not shown yet
    EXPECT_TRUE(recorder.events.empty());
    window.Show(nullptr);
    EXPECT_TRUE(window.IsVisible());
    // The checkbox starts set, so its first click clears it and the second sets it again, and the
    // state changes before the delegate is told. The disabled, the hidden and the unknown control
    // give nothing, and neither does the label.
    for (char const* id : {"ok", "off", "gone", "nothing", "label", "check", "check"}) window.UserClicked(id);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"ok:", "check:", "check:on"}));
    EXPECT_TRUE(window.Find("check")->state);
}

TEST_F(HeadlessWindowTest, HoverAndCloseReachTheDelegate)
{
    window.Show(nullptr);
    window.UserHovered("logo", true);
    window.UserHovered("logo", false);
    // A hidden control can't be hovered, so this leaves no event.
    window.UserHovered("gone", true);
    window.UserClosed();
    window.UserClosed();  // already closed
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"enter logo", "exit logo", "close"}));
    EXPECT_FALSE(window.IsVisible());
}

TEST_F(HeadlessWindowTest, OpenWindowsAreKeptInFrontToBackOrder)
{
    ui::Window second;
    second.title = "Second";
    window.Show(nullptr);
    second.Show(&window);
    EXPECT_EQ(second.parent, &window);
    EXPECT_EQ(ui::HeadlessWindows().OpenWindows(), (std::vector<ui::Window*>{&window, &second}));
    // Showing an open window again moves it instead of listing it twice. The window shown last
    // stands at the end of the list.
    window.Show(nullptr);
    EXPECT_EQ(ui::HeadlessWindows().OpenWindows(), (std::vector<ui::Window*>{&second, &window}));
    EXPECT_EQ(ui::HeadlessWindows().FindOpen("Second"), &second);
    second.Close();
    EXPECT_EQ(ui::HeadlessWindows().FindOpen("Second"), nullptr);
    {
        ui::Window gone;
        // This window is never closed, only destroyed. It has to leave the open list by itself, or
        // the list would keep a pointer to a dead object.
        gone.Show(nullptr);
    }
    EXPECT_EQ(ui::HeadlessWindows().OpenWindows(), (std::vector<ui::Window*>{&window}));
    window.Close();
}

TEST_F(HeadlessWindowTest, AModalRunAnswersTheCodeItWasStoppedWith)
{
    // The presenter runs inside RunModal, in place of a user, while the session is open. That is
    // why it can stop the session from within.
    ui::HeadlessWindows().SetModalPresenter([](ui::Window& w) {
        EXPECT_TRUE(w.InModal());
        EXPECT_TRUE(w.IsVisible());
        w.StopModal(1);
        w.StopModal(5);  // the first stop wins
    });
    EXPECT_EQ(window.RunModal(), 1);
    EXPECT_FALSE(window.InModal());
    window.StopModal(3);  // no session: nothing
    // The code of the finished run stays readable, and a stop outside a session doesn't overwrite
    // it.
    EXPECT_EQ(window.modalCode, 1);
}

TEST_F(HeadlessWindowTest, AModalRunNobodyAnswersEndsClosedWithCodeZero)
{
    // With no presenter there is nobody to wait for, so the run ends by itself. The window is
    // closed on the way, and the delegate hears it as with any other close.
    EXPECT_EQ(window.RunModal(), 0);
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"close"});
}

TEST_F(HeadlessWindowTest, AShownWindowIsPrintedWithItsVisibleControls)
{
    testing::internal::CaptureStderr();
    window.Show(nullptr);
    // The hidden button has no line, and a control without a title shows just its id. The state
    // mark comes before the title, the notes on default and disabled after it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[window] Hello\n"
              "[label] A & B\n"
              "[check] [x] Check\n"
              "[ok] OK (default)\n"
              "[off] Off (disabled)\n"
              "[logo]\n"
              "[text]\n");
}

// The environment's script clicks, in its order, what a user could click.
TEST_F(HeadlessWindowTest, TheEnvironmentsClicksReachTheDelegateInOrder)
{
    struct Case {
        char const* clicks;
        std::vector<std::string> events;
        bool checkOn;
    };
    // The checkbox starts set, so one click leaves it off and two leave it on again. Empty entries
    // between commas are skipped, and names that can't be clicked are passed over without stopping
    // the script.
    const Case cases[] = {
        {"", {}, true},
        {"ok", {"ok:"}, true},
        {"check,ok", {"check:", "ok:"}, false},
        {",check,,check,", {"check:", "check:on"}, true},
        {"off,gone,nothing,label,ok", {"ok:"}, true},
        {"close,check", {"close"}, true},  // nothing after the window closed
    };
    // Closes the window from inside a click. The "close:" action itself isn't logged, so the
    // "close" in the expected events is the window's own will-close call.
    struct Closer : Recorder {
        void PerformAction(ui::Window& w, std::string const& action, ui::Control& sender) override
        {
            if (action == "close:") {
                w.Close();
                return;
            }
            Recorder::PerformAction(w, action, sender);
        }
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.clicks);
        // Each case parses its own window, because the clicks change the checkbox.
        ui::Window w;
        ASSERT_EQ(ui::ParseLayout(kLayout, w), ui::LayoutResult::Loaded);
        // The sample layout has no such button, so one is added in code. A control made this way
        // is visible and enabled by default, or the script couldn't click it.
        w.controls.push_back(ui::Control{});
        w.controls.back().id = "close";
        w.controls.back().kind = ui::ControlKind::Button;
        w.controls.back().action = "close:";
        Closer closer;
        w.SetDelegate(&closer);
        // Must be set before Show, which runs the whole script before it returns.
        testsupport::ScopedEnv script("VARNOOK_WINDOW_CLICKS", c.clicks);
        testing::internal::CaptureStderr();
        w.Show(nullptr);
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(closer.events, c.events);
        EXPECT_EQ(w.Find("check")->state, c.checkOn);
        // The click line names the window by its title. It is looked for only in cases where a
        // click reached the delegate.
        if (!c.events.empty()) {
            EXPECT_NE(err.find("[click] Hello: "), std::string::npos) << err;
        }
    }
}

// A window the script's click shows is scripted too, but a window is not
// clicked again by a show from its own clicks; one destroyed by a click
// gets no more.
TEST_F(HeadlessWindowTest, ScriptedClicksFollowWindowsTheyOpenAndStopAtOnesTheyDestroy)
{
    struct Opener : ui::WindowDelegate {
        void PerformAction(ui::Window& w, std::string const& action, ui::Control&) override
        {
            events.push_back(w.title + " " + action);
            if (action == "ok:" && child) child->Show(&w);
            // Destroys the very window whose click is being handled. Nothing after this line may
            // touch it, and its title was copied into the log first for that reason.
            if (action == "check:" && owned) owned.reset();
        }
        std::vector<std::string> events;
        ui::Window* child = nullptr;
        std::unique_ptr<ui::Window> owned;
    };
    Opener opener;
    ui::Window child;
    ASSERT_EQ(ui::ParseLayout(kLayout, child), ui::LayoutResult::Loaded);
    child.title = "Child";
    child.SetDelegate(&opener);
    window.SetDelegate(&opener);
    testsupport::ScopedEnv script("VARNOOK_WINDOW_CLICKS", "ok,check");
    testing::internal::CaptureStderr();
    opener.child = &child;
    window.Show(nullptr);
    opener.child = nullptr;
    // The first window's "ok" shows the child, whose whole script runs before the first window
    // goes on to "check". The child's own "ok" shows the child once more, and that must not start
    // its script again, or it would never end.
    EXPECT_EQ(opener.events,
              (std::vector<std::string>{"Hello ok:", "Child ok:", "Child check:", "Hello check:"}));
    opener.events.clear();
    opener.owned = std::make_unique<ui::Window>();
    ASSERT_EQ(ui::ParseLayout(kLayout, *opener.owned), ui::LayoutResult::Loaded);
    opener.owned->title = "Owned";
    opener.owned->SetDelegate(&opener);
    // Takes the place of the variable set above. Now "check" comes first and destroys the window,
    // so "ok" has no window left to go to and the log ends after one event.
    testsupport::ScopedEnv reversed("VARNOOK_WINDOW_CLICKS", "check,ok");
    opener.owned->Show(nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(opener.events, std::vector<std::string>{"Owned check:"});
    EXPECT_EQ(opener.owned, nullptr);
    // Both windows are closed while their delegate, a local of this test, still exists.
    window.Close();
    child.Close();
}

}  // namespace

namespace {

// Once per process: without a display the windows stay headless whatever
// comes later.
TEST(ChooseBackendTest, WithoutADisplayWindowsStayHeadless)
{
    unsetenv("DISPLAY");
    EXPECT_FALSE(ui::ChooseBackend("/nonexistent/VKUIGtk.so"));
    // A display and a request for GTK come too late: the first answer stands for windows and
    // alerts alike.
    setenv("DISPLAY", ":99", 1);
    setenv("VK_UI", "gtk", 1);
    EXPECT_FALSE(ui::ChooseBackend("/nonexistent/VKUIGtk.so"));
    EXPECT_STREQ(ui::CurrentWindowBackend().Name(), "headless");
    EXPECT_STREQ(ui::CurrentAlertBackend().Name(), "headless");
    // Leaves the process without a display and set to headless, so that tests which run later
    // don't see the values tried here.
    unsetenv("DISPLAY");
    setenv("VK_UI", "headless", 1);
}

}  // namespace
