// The options and information window drawn by the GTK3 backend under Xvfb:
// every control where the model puts it, a click through GTK saving the
// settings, an alert answered in GTK, and a screenshot per window kept in
// the build folder.
#include "Services/InfoWindowController.h"

#include "Platform/ui/Window.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkBackend.h"
#include "Services/tests/ServicesFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

using namespace servicestest;

// Test entry points looked up by name in the GTK module. A pointer stays null when the module or
// its symbol was not found, so SetUp checks all four before a test calls through them.
struct Gtk {
    VKUIGtkAllocationProc allocation = nullptr;
    VKUIGtkScreenshotProc screenshot = nullptr;
    VKUIGtkClickProc click = nullptr;
    VKUIGtkAnswerNextAlertProc answerNextAlert = nullptr;
};

// The toolkit chosen once for the process, as the engine chooses it.
Gtk const& Toolkit()
{
    // The static runs this lambda on the first call only; later tests get the same pointers. An
    // early return leaves them null, which SetUp turns into a failed test instead of a crash.
    static Gtk gtk = [] {
        Gtk g;
        setenv("VK_UI", "gtk", 1);
        if (!ui::ChooseBackend(RB_GTK_MODULE)) return g;
        // RTLD_NOLOAD gives a handle only if the module is already in the process, so the symbols
        // belong to the copy ChooseBackend loaded.
        void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!module) return g;
        g.allocation = reinterpret_cast<VKUIGtkAllocationProc>(dlsym(module, "VKUIGtkAllocation"));
        g.screenshot = reinterpret_cast<VKUIGtkScreenshotProc>(dlsym(module, "VKUIGtkScreenshot"));
        g.click = reinterpret_cast<VKUIGtkClickProc>(dlsym(module, "VKUIGtkClick"));
        g.answerNextAlert = reinterpret_cast<VKUIGtkAnswerNextAlertProc>(dlsym(module, "VKUIGtkAnswerNextAlert"));
        return g;
    }();
    return gtk;
}

class InfoWindowGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        Gtk const& gtk = Toolkit();
        ASSERT_TRUE(gtk.allocation && gtk.screenshot && gtk.click && gtk.answerNextAlert);
        ASSERT_STREQ(ui::CurrentWindowBackend().Name(), "gtk");
        const VKProductVersion v = Version(3, 0, 151028, "(c) 2015 Varnook");
        s->SetProductInfo(kProduct, &v);
        s->Init(nullptr, nullptr, 0);
    }

    ui::Window& Open(unsigned options)
    {
        // The option calls add up, so every row is first asked back and then the rows whose bits
        // are missing from options are hidden.
        s->SetInfoDialogOptions(0xFFFFFFFFu, false);
        s->SetInfoDialogOptions(~options, true);
        // The knobs row goes through this argument because it overrides the bit set above.
        s->InfoDialog(nullptr, nullptr, !(options & kInfoOptionKnobsRow));
        return *s->GetWindowController()->GetController()->GetWindow();
    }

    // Declared before the services, so the sandbox is made first and outlives them.
    Sandbox box;
    Services s;
};

TEST_F(InfoWindowGtkTest, ControlsAreWhereTheModelPutsThem)
{
    mkdir(RB_SCREENSHOT_DIR, 0755);
    // 0x33 shows all optional rows; 0x22 drops the update row (0x10) and the knobs row (0x01), so
    // a shrunk window is drawn too.
    for (unsigned options : {0x33u, 0x22u}) {
        SCOPED_TRACE(::testing::Message() << "options 0x" << std::hex << options);
        ui::Window& w = Open(options);
        ASSERT_TRUE(w.IsVisible());
        for (ui::Control const& c : w.controls) {
            int x = 0, y = 0, width = 0, height = 0;
            bool visible = false;
            ASSERT_TRUE(Toolkit().allocation(&w, c.id.c_str(), &x, &y, &width, &height, &visible)) << c.id;
            EXPECT_EQ(visible, !c.hidden) << c.id;
            if (c.hidden) continue;
            // Top-left origin in GTK, from the shrunk window's height.
            EXPECT_EQ(x, c.frame.x) << c.id;
            // Model frames count y from the bottom: in a window 370 high, a Top() of 356 becomes y
            // 14 in GTK.
            EXPECT_EQ(y, w.height - c.frame.Top()) << c.id;
            EXPECT_EQ(width, c.frame.w) << c.id;
            EXPECT_EQ(height, c.frame.h) << c.id;
        }
        char path[512];
        std::snprintf(path, sizeof(path), "%s/info-0x%02x.png", RB_SCREENSHOT_DIR, options);
        EXPECT_TRUE(Toolkit().screenshot(&w, path));
        struct stat st {};
        EXPECT_EQ(stat(path, &st), 0);
        // Rejects an empty or stub file. The picture's content is not checked.
        EXPECT_GT(st.st_size, 1000);
    }
}

TEST_F(InfoWindowGtkTest, ClicksInGtkSaveTheSettingsAndTheAlertIsAnswered)
{
    ui::Window& w = Open(0x33);
    ASSERT_TRUE(Toolkit().click(&w, "gpuForThisButton"));
    EXPECT_TRUE(w.Find("gpuForThisButton")->state);
    ASSERT_TRUE(Toolkit().click(&w, "gpuForAllButton"));
    EXPECT_TRUE(w.Find("gpuForAllButton")->state);
    // Has to come before the OK click: changing the box for all products makes OK raise an alert,
    // and nobody is there to answer it.
    Toolkit().answerNextAlert(0);
    ASSERT_TRUE(Toolkit().click(&w, "okButton"));
    EXPECT_FALSE(w.IsVisible());
    // Each box has its own file: this product's key goes to the product file, the one for all
    // products to the common file.
    EXPECT_EQ(box.UserValue("com.varnook.varnookreelbasicsformac3.0.plist", "Forced CPU"), "yes");
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Forced CPU"), "yes");
}

}  // namespace
