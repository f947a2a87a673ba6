// The options and information window on the headless backend, with the real
// layout from the engine's resources.
#include "Services/InfoWindowController.h"

#include "Effects/Basics.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/Alert.h"
#include "Platform/ui/WindowBackend.h"
#include "Services/TextField.h"
#include "Services/tests/ServicesFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace servicestest;

// "Forced CPU" exists in both files, for one product here and for all products in the common file,
// so a test has to name the file it means. The knobs and crop settings are checked in the common
// file.
const char kProductFile[] = "com.varnook.varnookreelbasicsformac3.0.plist";
const char kCommonFile[] = "com.varnook.common.plist";

// A services object with its resources, as the engine has it after start-up.
class InfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alerts and windows of the headless backend are kept outside the fixture, so whatever an
        // earlier test left is cleared before the services start.
        ui::Headless().Reset();
        ui::HeadlessWindows().Reset();
        testsupport::StartRecordingURLs();
        const VKProductVersion v = Version(3, 0, 151028, "(c) 2015 Varnook");
        s->SetProductInfo(kProduct, &v);
        s->Init(nullptr, nullptr, 0);
        // The window's layout and logo come from this bundle. A fatal failure here keeps the test
        // body from running without them.
        ASSERT_NE(s->GetResourceBundle(), nullptr);
    }
    void TearDown() override { ui::Headless().Reset(); }

    // Opens the window with the host-set options (bit 0x01 through the
    // hide argument, as InfoDialog takes it).
    VKInfoWindowControllerV3& Open(unsigned options = 0xFFFFFFFFu, char const* effect = nullptr)
    {
        // Hidden bits stay hidden from one call to the next, so all rows are asked back before the
        // ones missing from options are hidden. Without this, a second Open in the same test would
        // inherit the rows hidden by the first.
        s->SetInfoDialogOptions(0xFFFFFFFFu, false);
        s->SetInfoDialogOptions(~options, true);
        s->InfoDialog(effect, nullptr, !(options & kInfoOptionKnobsRow));
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions return without a value and so
        // do not compile in a function that returns a reference.
        EXPECT_NE(s->GetWindowController(), nullptr);
        auto* c = static_cast<VKInfoWindowControllerV3*>(s->GetWindowController()->GetController());
        EXPECT_NE(c, nullptr);
        EXPECT_NE(c->GetWindow(), nullptr);
        return *c;
    }

    Sandbox box;
    Services s;
};

TEST_F(InfoWindowTest, ShowsTheProductAndTheSettings)
{
    box.Put("user", "Common", "Knobs Drag Vertical", "yes");
    box.Put("user", kProduct, "Forced CPU", "yes");
    // SetUp has already run Init, before these values existed, so it runs again to have them read.
    s->Init(nullptr, nullptr, 0);
    ui::Window& w = *Open().GetWindow();
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(w.title, kProduct);
    // The version text is put together from the numbers given in SetUp: 3, 0 and 151028 become
    // "Version 3.0 Build 151028".
    const std::map<std::string, std::string> titles = {
        {"productLabel", kProduct},
        {"versionLabel", "Version 3.0 Build 151028"},
        {"copyrightLabel", "(c) 2015 Varnook"},
        {"optionsLabel", "Options"},
        {"knobsButton", "Up / Down mouse control of circular knobs"},
        {"cropButton", "Crop Overscan"},
        {"gpuForThisButton", "Disable GPU for this product"},
        {"gpuForAllButton", "Disable GPU for all products"},
        {"gpuDetailsButton", "GPU Details..."},
        {"okButton", "OK"},
        {"cancelButton", "Cancel"},
        {"helpButton", "Help"},
    };
    for (auto const& [id, title] : titles) EXPECT_EQ(w.Find(id)->title, title) << id;
    // The update row's texts come from the layout.
    EXPECT_FALSE(w.Find("updateLabel")->title.empty());
    EXPECT_FALSE(w.Find("updateButton")->title.empty());
    // The two settings stored above are ticked; the two without a stored value come up off.
    EXPECT_TRUE(w.Find("knobsButton")->state);
    EXPECT_FALSE(w.Find("cropButton")->state);
    EXPECT_TRUE(w.Find("gpuForThisButton")->state);
    EXPECT_FALSE(w.Find("gpuForAllButton")->state);
    EXPECT_TRUE(w.Find("okButton")->isDefault);
    EXPECT_EQ(w.Find("logoButton")->image, s->GetResourceBundle()->FindResource("logo", "png"));
    // Needed beside the comparison above, which would also hold if the resource were missing and
    // both paths were empty.
    EXPECT_FALSE(w.Find("logoButton")->image.empty());
}

// Every combination of the four option bits: the rows asked away are hidden,
// the rest keep their order without overlapping, and the window shrinks by
// the removed rows' pitches while the top margin stays.
TEST_F(InfoWindowTest, HiddenRowsShrinkTheWindowWithoutOverlap)
{
    // Distance from each hideable row to the next row above, in the layout.
    const std::map<std::string, double> pitch = {
        {"updateButton", 42},    {"updateLabel", 27}, {"gpuForAllButton", 32}, {"gpuForThisButton", 44},
        {"cropButton", 32},      {"knobsButton", 32}, {"optionsLabel", 27},
    };
    // Height with every row shown. The pitches add up to 236, so with all four bits clear the
    // window should be 134 high.
    const double fullHeight = 370;
    const double topMargin = 14;
    const unsigned bits[] = {0x01, 0x02, 0x10, 0x20};
    for (unsigned combo = 0; combo < 16; ++combo) {
        unsigned options = 0;
        // Bit b of combo picks bits[b]: combo 5 has bits 0 and 2 set, which gives 0x01 | 0x10 =
        // 0x11.
        for (int b = 0; b < 4; ++b)
            if (combo & (1u << b)) options |= bits[b];
        std::set<std::string> expectHidden;
        if (!(options & 0x10)) expectHidden.insert({"updateLabel", "updateButton"});
        if (!(options & 0x20)) expectHidden.insert({"gpuDetailsButton", "gpuForThisButton", "gpuForAllButton"});
        if (!(options & 0x01)) expectHidden.insert("knobsButton");
        if (!(options & 0x02)) expectHidden.insert("cropButton");
        // 0x23 joins the knobs, crop and GPU bits. The heading goes only when all three are gone;
        // the update row does not keep it.
        if (!(options & 0x23)) expectHidden.insert("optionsLabel");

        // Opening again closes the window before it, so the reference is fetched anew for each
        // combination.
        ui::Window& w = *Open(options).GetWindow();
        SCOPED_TRACE(::testing::Message() << "options 0x" << std::hex << options);
        double removed = 0;
        // gpuDetailsButton is hidden with the GPU rows but has no pitch, as it takes no height
        // away by itself. With options 0x10 the sum is 32 + 44 + 32 + 32 + 27 = 167, leaving a
        // height of 203.
        for (auto const& [id, h] : pitch)
            if (expectHidden.count(id)) removed += h;
        EXPECT_EQ(w.height, fullHeight - removed);
        EXPECT_EQ(w.width, 480);

        double highestTop = 0;
        std::vector<ui::Control const*> visible;
        for (ui::Control const& c : w.controls) {
            // Checked for every control in the window, so one that is hidden without being
            // expected fails as well as one that wrongly stays.
            EXPECT_EQ(c.hidden, expectHidden.count(c.id) == 1) << c.id;
            if (c.hidden) continue;
            EXPECT_GE(c.frame.y, 0) << c.id;
            EXPECT_LE(c.frame.Top(), w.height) << c.id;
            EXPECT_GE(c.frame.x, 0) << c.id;
            EXPECT_LE(c.frame.Right(), w.width) << c.id;
            highestTop = std::max(highestTop, c.frame.Top());
            visible.push_back(&c);
        }
        // The height alone could be right with the controls left too low or too high; this ties
        // the topmost visible one to the new top edge.
        EXPECT_EQ(w.height - highestTop, topMargin);
        // Starting j after i compares each pair once and no control with itself.
        for (std::size_t i = 0; i < visible.size(); ++i)
            for (std::size_t j = i + 1; j < visible.size(); ++j)
                EXPECT_FALSE(visible[i]->frame.Intersects(visible[j]->frame))
                    << visible[i]->id << " and " << visible[j]->id;
        // The bottom row never moves.
        EXPECT_EQ(w.Find("okButton")->frame.y, 12);
    }
}

// Only a change for all products calls for the warning, so this save has to pass without one.
TEST_F(InfoWindowTest, OkWithThisProductSavesItsKeyWithoutAnAlert)
{
    ui::Window& w = *Open().GetWindow();
    w.UserClicked("gpuForThisButton");
    w.UserClicked("okButton");
    EXPECT_FALSE(w.IsVisible());
    EXPECT_EQ(box.UserValue(kProductFile, "Forced CPU"), "yes");
    // OK writes every setting, also those left off: the value is an explicit "no" and not a
    // missing key.
    EXPECT_EQ(box.UserValue(kCommonFile, "Forced CPU"), "no");
    EXPECT_EQ(box.UserValue(kCommonFile, "Knobs Drag Vertical"), "no");
    EXPECT_EQ(box.UserValue(kCommonFile, "Crop Overscan"), "no");
    EXPECT_TRUE(ui::Headless().Shown().empty());
    // The product's own key is enough to force the CPU, and it counts at once, without another
    // Init.
    EXPECT_TRUE(s->ForceUseCPU());
}

TEST_F(InfoWindowTest, ChangingForAllProductsWarnsOnceNamingTheHost)
{
    // wasOn is the setting for all products before the click; expected is the whole alert text for
    // that host name.
    struct Case {
        char const* host;
        bool wasOn;
        char const* expected;
    };
    // The empty name falls back to "the application". The last name holds printf conversions,
    // which must appear unchanged: the name is text to insert and must not be read as a format.
    const Case cases[] = {
        {"Avid Media Composer", false,
         "GPU changes will not take effect for other Varnookware collections until you close and restart Avid "
         "Media Composer."},
        {"", false,
         "GPU changes will not take effect for other Varnookware collections until you close and restart the "
         "application."},
        {"100% %s %n Host", true,
         "GPU changes will not take effect for other Varnookware collections until you close and restart 100% %s "
         "%n Host."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.host);
        // Drops the alert of the case before, so the count of one below belongs to this case
        // alone.
        ui::Headless().Reset();
        // Set before Open, because the window reads the state when it opens. The first case leaves
        // the setting on, so the second needs it put back to off.
        s->SetForcedCPUForAll(c.wasOn);
        HostInfo info = {const_cast<char*>(c.host), nullptr, 0, 0};
        s->SetHostInfo(info);
        ui::Window& w = *Open().GetWindow();
        EXPECT_EQ(w.Find("gpuForAllButton")->state, c.wasOn);
        // A click flips the box, so a case that started on saves "no" and one that started off
        // saves "yes". The warning comes in both directions.
        w.UserClicked("gpuForAllButton");
        w.UserClicked("okButton");
        const auto shown = ui::Headless().Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, c.expected);
        EXPECT_EQ(box.UserValue(kCommonFile, "Forced CPU"), c.wasOn ? "no" : "yes");
    }
}

TEST_F(InfoWindowTest, CancelSavesNothing)
{
    ui::Window& w = *Open().GetWindow();
    // All four boxes are flipped before Cancel, so a save of any of them would leave a trace in
    // the files checked below.
    for (char const* id : {"knobsButton", "cropButton", "gpuForThisButton", "gpuForAllButton", "cancelButton"})
        w.UserClicked(id);
    EXPECT_FALSE(w.IsVisible());
    // UserValue gives an empty string for a key that was not written, which tells Cancel apart
    // from an OK that saves "no".
    EXPECT_EQ(box.UserValue(kCommonFile, "Knobs Drag Vertical"), "");
    EXPECT_EQ(box.UserValue(kCommonFile, "Forced CPU"), "");
    EXPECT_FALSE(box.UserFileExists(kProductFile));
    EXPECT_TRUE(ui::Headless().Shown().empty());
}

TEST_F(InfoWindowTest, HiddenRowsSaveTheStatesReadWhenTheWindowOpened)
{
    box.Put("user", "Common", "Crop Overscan", "yes");
    box.Put("user", "Common", "Knobs Drag Vertical", "yes");
    // Init runs again so that the services pick up the two values just stored.
    s->Init(nullptr, nullptr, 0);
    ui::Window& w = *Open(0x10).GetWindow();  // only the update row shows
    w.UserClicked("gpuForThisButton");  // hidden: no effect
    w.UserClicked("okButton");
    // Saving a hidden row as off would silently lose the user's "yes"; the state read at opening
    // is written back instead.
    EXPECT_EQ(box.UserValue(kCommonFile, "Crop Overscan"), "yes");
    EXPECT_EQ(box.UserValue(kCommonFile, "Knobs Drag Vertical"), "yes");
    // The "no" shows two things: the click on the hidden box was ignored, and the hidden row's
    // value was still written.
    EXPECT_EQ(box.UserValue(kProductFile, "Forced CPU"), "no");
}

TEST_F(InfoWindowTest, InfoDialogsKnobsArgumentOverridesTheHostsBit)
{
    // Both directions are tried: first the bits ask for the row and the argument hides it, then
    // the bit hides it and the argument brings it back.
    s->SetInfoDialogOptions(0xFFFFFFFFu, false);
    s->InfoDialog(nullptr, true);
    auto* c = static_cast<VKInfoWindowControllerV3*>(s->GetWindowController()->GetController());
    EXPECT_TRUE(c->GetWindow()->Find("knobsButton")->hidden);
    s->SetInfoDialogOptions(kInfoOptionKnobsRow, true);
    s->InfoDialog(nullptr, false);
    // The second InfoDialog opens a new window, so its controller is fetched again instead of
    // reading the first one's.
    c = static_cast<VKInfoWindowControllerV3*>(s->GetWindowController()->GetController());
    EXPECT_FALSE(c->GetWindow()->Find("knobsButton")->hidden);
}

TEST_F(InfoWindowTest, GpuDetailsNeedAHostAndOpenTheReportOnce)
{
    // No host has been set yet, so there is nothing to report on and the button is greyed out.
    EXPECT_FALSE(Open().GetWindow()->Find("gpuDetailsButton")->enabled);

    IEffectLibrary* library = GetEffectsLibrary();
    s->Init(nullptr, library, 0);
    library->Release();
    CountingHost host;
    s->SetHost(&host, nullptr);
    VKInfoWindowControllerV3& c = Open();
    ui::Window& w = *c.GetWindow();
    ASSERT_TRUE(w.Find("gpuDetailsButton")->enabled);
    w.UserClicked("gpuDetailsButton");
    ASSERT_NE(c.GpuDetailsDialog(), nullptr);
    ui::Window* report = ui::HeadlessWindows().FindOpen("GPU Information");
    ASSERT_NE(report, nullptr);
    // The parent link is what lets the report go away together with the information window.
    EXPECT_EQ(report->parent, &w);
    EXPECT_EQ(report->Find("messageBox")->title, "Video host does not support GPU.\n");
    // Closing only takes the report off the screen. Its controller and window live on, so the
    // pointers stay usable and the second click must bring back the same pair, not a second
    // report.
    report->Close();
    VKServicesWindowControllerV1* first = c.GpuDetailsDialog();
    w.UserClicked("gpuDetailsButton");
    EXPECT_EQ(c.GpuDetailsDialog(), first);
    EXPECT_EQ(ui::HeadlessWindows().FindOpen("GPU Information"), report);

    // The next information window closes this one and its children.
    Open();
    EXPECT_EQ(ui::HeadlessWindows().FindOpen("GPU Information"), nullptr);
    // The one window left is the information window just opened.
    EXPECT_EQ(ui::HeadlessWindows().OpenWindows().size(), 1u);
    // The host is a local of this test and dies before the fixture's services do, so they must let
    // go of it first.
    s->SetHost(nullptr, nullptr);
}

TEST_F(InfoWindowTest, LogoHoverAndTheEffectName)
{
    // The temporary string dies at the end of this statement, so the name has to be copied by
    // then. Of its 300 characters 255 are kept.
    VKInfoWindowControllerV3& c = Open(0xFFFFFFFFu, std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(c.GetEffectName()), std::string(255, 'x'));
    ui::Window& w = *c.GetWindow();
    w.UserHovered("logoButton", true);
    EXPECT_DOUBLE_EQ(w.Find("logoButton")->alpha, 1.0);
    w.UserHovered("logoButton", false);
    // The logo rests at 0.7 and turns fully opaque only while the pointer is over it.
    EXPECT_DOUBLE_EQ(w.Find("logoButton")->alpha, 0.7);
    w.UserHovered("okButton", true);
    EXPECT_DOUBLE_EQ(w.Find("okButton")->alpha, 1.0);
    c.SetEffectName("");
    EXPECT_STREQ(c.GetEffectName(), "");
    c.SetEffectName("Crispen");
    EXPECT_STREQ(c.GetEffectName(), "Crispen");
    // Null clears the name just as an empty string does; "Crispen" is set first so that there is
    // something to clear.
    c.SetEffectName(nullptr);
    EXPECT_STREQ(c.GetEffectName(), "");
}

TEST_F(InfoWindowTest, HelpAndTheLogoOpenTheirAddresses)
{
    // The second field is the host's help address. The help link is this address followed by a
    // query that carries the name given to SetWebHelpName as its collection.
    HostInfo info = {const_cast<char*>("Avid Media Composer"), const_cast<char*>("https://help.example.com/rb"), 0,
                     0};
    s->SetHostInfo(info);
    s->SetWebHelpName("ReelBasics");
    ui::Window& w = *Open().GetWindow();
    w.UserClicked("helpButton");
    w.UserClicked("logoButton");
    EXPECT_EQ(testsupport::OpenedURLs(),
              (std::vector<std::string>{"https://help.example.com/rb?dummy=0&collection=ReelBasics&platform=Mac&nle="
                                        "FinalCut&language=En&id=300",
                                        CEngineServices::kDefaultSiteAddress}));  // sorted
    // Neither button closes the window.
    EXPECT_TRUE(w.IsVisible());
}

TEST_F(InfoWindowTest, BeforeInitThereIsNoWindow)
{
    // The fixture's services are already initialised, so this test needs an object of its own on
    // which Init was never called.
    Services fresh;
    fresh->InfoDialog(nullptr, false);
    EXPECT_EQ(fresh->GetWindowController(), nullptr);
}

TEST_F(InfoWindowTest, ModalRunsAnswerWhetherTheWindowWasClosedWithTrue)
{
    for (bool code : {true, false}) {
        // Built directly from the factory and the services, so the modal run does not involve the
        // window that InfoDialog keeps.
        CWindowController controller(&VKInfoWindowControllerV3::Create, s.p);
        // The presenter runs inside DoModal and plays the user. It holds this round's controller
        // by reference, so it must be replaced before another controller runs modally.
        ui::HeadlessWindows().SetModalPresenter([&](ui::Window& w) {
            EXPECT_TRUE(controller.IsModal());
            EXPECT_TRUE(w.IsVisible());
            controller.CloseWindow(code);
        });
        // The value given to CloseWindow comes back as the answer of DoModal.
        EXPECT_EQ(controller.DoModal(nullptr), code);
        EXPECT_FALSE(controller.IsModal());
        // The window object outlasts the modal run, hidden, so it can still be asked here.
        EXPECT_FALSE(controller.GetController()->GetWindow()->IsVisible());
    }
    // OK closes the window: not a "true" close.
    CWindowController controller(&VKInfoWindowControllerV3::Create, s.p);
    ui::HeadlessWindows().SetModalPresenter([](ui::Window& w) { w.UserClicked("okButton"); });
    EXPECT_FALSE(controller.DoModal(nullptr));
    // Takes the presenter away again, since the headless windows are shared by the whole process.
    ui::HeadlessWindows().Reset();
}

TEST_F(InfoWindowTest, AControllerThatCouldNotBeMadeDoesNothing)
{
    // The factory gives null, so there is no window behind this controller; each call below must
    // then be a harmless no-op, and a modal run must answer false at once.
    CWindowController none([](CEngineServices*) -> VKServicesWindowControllerV1* { return nullptr; }, s.p);
    none.ShowWindow(static_cast<OpaqueWindowPtr*>(nullptr));
    none.SetEffectName("x");
    none.CloseWindow(true);
    EXPECT_FALSE(none.DoModal(nullptr));
    EXPECT_TRUE(ui::HeadlessWindows().OpenWindows().empty());
    // Made without a factory or services, which has to behave like the failed one.
    CWindowController empty;
    EXPECT_FALSE(empty.DoModal(nullptr));
}

}  // namespace

namespace {

// A key counts as an editing command only with Command as the sole modifier and exactly one
// lower-case letter out of x, c, v and a.
TEST(TextFieldTest, CommandWithAnEditingKeyGoesToTheField)
{
    using C = VKTextFieldV1::Command;
    struct Case {
        unsigned long flags;
        char const* chars;
        C expected;
    };
    // The low bits are ignored, so 0x100008 still copies like 0x100000, while one more modifier,
    // as in 0x120000, gives None. "C", "cc" and the empty string fail on the characters, not on
    // the flags.
    const Case cases[] = {
        {0x100000, "x", C::Cut},        {0x100000, "c", C::Copy},       {0x100000, "v", C::Paste},
        {0x100000, "a", C::SelectAll},  {0x100008, "c", C::Copy},       // device bits
        {0x120000, "c", C::None},       // Shift
        {0x110000, "c", C::None},       // Caps Lock
        {0x180000, "c", C::None},       // Option
        {0x100000, "C", C::None},       {0x100000, "z", C::None},       {0x100000, "cc", C::None},
        {0x100000, "", C::None},
    };
    for (Case const& c : cases)
        EXPECT_EQ(VKTextFieldV1::EditingCommandFor(c.flags, c.chars), c.expected) << std::hex << c.flags << c.chars;
}

}  // namespace
