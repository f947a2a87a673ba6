// The promotion window drawn by the GTK3 backend under Xvfb: no web engine is
// there, so an arrived page goes to the default browser (the URL recorder
// here) and the window shows its address; a screenshot stays in the build
// folder.
#include "Services/PromotionDialog.h"
#include "Services/WebViewGlue.h"

#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/WebView.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkBackend.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

TEST(PromotionDialogGtkTest, AnArrivedPageOpensInTheBrowserAndTheWindowShowsItsAddress)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    setenv("VK_UI", "gtk", 1);
    ASSERT_TRUE(ui::ChooseBackend(RB_GTK_MODULE));
    void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto allocation = reinterpret_cast<VKUIGtkAllocationProc>(dlsym(module, "VKUIGtkAllocation"));
    auto screenshot = reinterpret_cast<VKUIGtkScreenshotProc>(dlsym(module, "VKUIGtkScreenshot"));
    ASSERT_TRUE(allocation && screenshot);
    ASSERT_FALSE(ui::CurrentWindowBackend().HostsWebPages());

    testsupport::StartRecordingURLs();
    testsupport::HttpServer server;
    server.Route("/promo", testsupport::MakeReply(200, "<html>Offers</html>"));
    const std::string url = server.Url("/promo");

    // A page that cannot be reached opens nothing.
    CPromotionDialog().Open(("http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/").c_str());
    EXPECT_TRUE(testsupport::OpenedURLs().empty());

    // The promotion window's parts, on a window of the test's own.
    ui::Window window;
    window.title = CPromotionDialog::kTitle;
    window.width = 500;
    window.height = 200;
    ui::WebView view(window, "webView", ui::Rect{0, 0, 500, 200}, "", CPromotionDialog::kGroupName);
    VKWebLoadProgressHandlerV3 progress(&window);
    view.SetFrameLoadDelegate(&progress);
    view.LoadRequest(url);
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(testsupport::OpenedURLs(), std::vector<std::string>{url});
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
    ASSERT_TRUE(allocation(&window, "webView", &x, &y, &w, &h, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_GE(w, 500);
    mkdir(RB_SCREENSHOT_DIR, 0755);
    EXPECT_TRUE(screenshot(&window, RB_SCREENSHOT_DIR "/PromotionWindow.png"));

    // The page closes its window through GTK too.
    EXPECT_TRUE(view.CallScriptMethod("external", "OnClose"));
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(progress.HostWindow(), nullptr);
}

}  // namespace
