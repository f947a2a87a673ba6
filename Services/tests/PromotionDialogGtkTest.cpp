// The promotion window drawn by the GTK3 backend under Xvfb, its page in
// WebKitGTK, served by a real HTTP server on 127.0.0.1: the page's scripts
// reach the window's script object, links meant for new windows reach the
// URL recorder in place of the browser, and a screenshot of the rendered
// page stays in the build folder.
#include "Services/PromotionDialog.h"
#include "Services/WebViewGlue.h"

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/WebView.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkBackend.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using testsupport::HttpServer;
using testsupport::MakeReply;

// Bounds a wait that would otherwise hang a broken test. A page answers here
// within milliseconds, but WebKit's first start in a sanitizer build on a
// busy two-core machine takes seconds.
constexpr int kBoundMs = 30000;

struct Toolkit {
    VKUIGtkAllocationProc allocation = nullptr;
    VKUIGtkScreenshotProc screenshot = nullptr;
    VKUIGtkFindWindowProc findWindow = nullptr;
    VKUIGtkRunUntilProc runUntil = nullptr;
    VKUIGtkRunPageScriptProc runPageScript = nullptr;

    // Handles events until done() holds; false when it never did.
    bool RunUntil(std::function<bool()> done) const
    {
        return runUntil([](void* d) { return (*static_cast<std::function<bool()>*>(d))(); }, &done, kBoundMs);
    }
};

Toolkit g_toolkit;

class PromotionDialogGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        setenv("VK_UI", "gtk", 1);
        ASSERT_TRUE(ui::ChooseBackend(RB_GTK_MODULE));
        void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        g_toolkit.allocation = reinterpret_cast<VKUIGtkAllocationProc>(dlsym(module, "VKUIGtkAllocation"));
        g_toolkit.screenshot = reinterpret_cast<VKUIGtkScreenshotProc>(dlsym(module, "VKUIGtkScreenshot"));
        g_toolkit.findWindow = reinterpret_cast<VKUIGtkFindWindowProc>(dlsym(module, "VKUIGtkFindWindow"));
        g_toolkit.runUntil = reinterpret_cast<VKUIGtkRunUntilProc>(dlsym(module, "VKUIGtkRunUntil"));
        g_toolkit.runPageScript = reinterpret_cast<VKUIGtkRunPageScriptProc>(dlsym(module, "VKUIGtkRunPageScript"));
        ASSERT_TRUE(g_toolkit.allocation && g_toolkit.screenshot && g_toolkit.findWindow && g_toolkit.runUntil &&
                    g_toolkit.runPageScript);
    }

    void SetUp() override
    {
        ASSERT_NE(g_toolkit.runUntil, nullptr);
        testsupport::StartRecordingURLs();
    }

    void TearDown() override
    {
        http::SetTimeoutOverrideMs(0);
        // A promotion window a test left open goes now.
        if (ui::Window* w = Promotion()) w->Close();
    }

    static ui::Window* Promotion() { return g_toolkit.findWindow(CPromotionDialog::kTitle); }
    static ui::WebView* ViewOf(ui::Window& w) { return ui::WebView::Find(w, CPromotionDialog::kWebViewId); }

    // Opens a promotion window on url and answers it while it exists (its
    // widgets are made as the load starts, hidden); asserts that it was never
    // shown when it closed.
    ui::Window* OpenPromotion(std::string const& url)
    {
        CPromotionDialog().Open(url.c_str());
        ui::Window* w = Promotion();
        if (w) w->AddWillCloseObserver(this, [this](ui::Window& closing) { shownWhenClosed = closing.IsVisible(); });
        return w;
    }

    // Milliseconds since start, printed with what they measured.
    static long Elapsed(char const* what, std::chrono::steady_clock::time_point start)
    {
        const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        std::printf("[ load time ] %s: %ld ms\n", what, ms);
        return ms;
    }

    bool shownWhenClosed = false;
    HttpServer server;
};

std::string PromoPage(HttpServer const& server)
{
    // Links meant for new windows, one per kind of address, and a popup the
    // page opens by itself (no click: WebKit's popup blocker keeps it).
    return "<!DOCTYPE html><html><head><title>Offers</title>"
           "<style>body{margin:0;font-family:sans-serif;background:#f4f1e8;color:#222}"
           "header{background:#1f5f8b;color:white;padding:40px}h1{margin:0;font-size:48px}"
           "section{padding:40px;font-size:24px}a{display:block;margin:12px 0}</style></head><body>"
           "<header><h1>Varnookware offers</h1><p>Reel Basics 3.0 for your editor</p></header><section>"
           "<a id='web' target='_blank' href='" +
           server.Url("/elsewhere") +
           "'>A web page in the browser</a>"
           "<a id='file' target='_blank' href='file:///etc/passwd'>A local file</a>"
           "<a id='script' target='_blank' href='javascript:document.title=\"ran\"'>A script</a>"
           "<a id='mail' target='_blank' href='mailto:someone@example.com'>Mail</a>"
           "<a id='same' href='" +
           server.Url("/second") +
           "'>More offers here</a></section>"
           "<script>window.open('" +
           server.Url("/popup") + "');</script></body></html>";
}

TEST_F(PromotionDialogGtkTest, TheArrivedPageRendersInItsWindowShownOnlyOnceItCommits)
{
    server.Route("/promo", MakeReply(200, PromoPage(server)));
    const auto start = std::chrono::steady_clock::now();
    ui::Window* w = OpenPromotion(server.Url("/promo"));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsVisible());  // not before the page commits
    ui::WebView* view = ViewOf(*w);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return w->IsVisible(); }));
    Elapsed("promotion page shown", start);
    EXPECT_EQ(Promotion(), w);
    EXPECT_EQ(view->MainFrameURL(), server.Url("/promo"));
    EXPECT_EQ(view->MainFrameStatus(), 200);
    EXPECT_NE(view->WindowScriptObject().ValueForKey("external"), nullptr);

    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    ASSERT_TRUE(g_toolkit.allocation(w, CPromotionDialog::kWebViewId, &x, &y, &width, &height, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 1010);
    EXPECT_EQ(height, 900);
    mkdir(RB_SCREENSHOT_DIR, 0755);
    EXPECT_TRUE(g_toolkit.screenshot(w, RB_SCREENSHOT_DIR "/PromotionWindow.png"));

    // The popup the page opened without a click went nowhere.
    EXPECT_TRUE(testsupport::OpenedURLs().empty());
    w->Close();
    EXPECT_EQ(Promotion(), nullptr);
}

// Stands in for the promotion window's load delegate and writes down what
// the window showed at each event; it also gives the page a recorder.
class ProbeScriptable : public ui::WebScriptable {
public:
    std::vector<std::string> Selectors() const override { return {"Exposed", "Done"}; }
    std::string WebScriptNameForSelector(std::string const& selector) const override { return selector; }
    bool IsSelectorExcludedFromWebScript(std::string const&) const override { return false; }
    void Perform(std::string const& selector) override { heard.push_back(selector); }
    std::vector<std::string> heard;
};

class WatchingDelegate : public ui::WebFrameLoadDelegate {
public:
    explicit WatchingDelegate(ui::Window* window) : progress(window), m_window(window) {}
    void DidStartProvisionalLoad(ui::WebView&) override { Note("start"); }
    void DidCommitLoad(ui::WebView& view) override
    {
        Note("commit");
        progress.DidCommitLoad(view);
        view.WindowScriptObject().SetValueForKey(probe, "probe");
    }
    void DidFinishLoad(ui::WebView& view) override
    {
        Note("finish");
        progress.DidFinishLoad(view);
        finished = true;
    }
    void DidFailProvisionalLoad(ui::WebView& view, std::string const& error) override
    {
        Note("fail");
        progress.DidFailProvisionalLoad(view, error);
    }

    VKWebLoadProgressHandlerV3 progress;
    std::shared_ptr<ProbeScriptable> probe = std::make_shared<ProbeScriptable>();
    std::string events;
    bool finished = false;

private:
    void Note(char const* what) { events += std::string(what) + (m_window->IsVisible() ? "(shown) " : "(hidden) "); }
    ui::Window* m_window;
};

TEST_F(PromotionDialogGtkTest, ThePageSeesExactlyOnCloseAndClosesItsWindowOnce)
{
    // From its first script on, the page sees external with exactly one
    // method; methods the object does not expose, and messages that did not
    // come through external, change nothing.
    server.Route("/probe", MakeReply(200,
        "<html><body>Probe<script>"
        "if (Object.keys(window.external).join() === 'OnClose' && typeof external.OnClose === 'function')"
        "  probe.Exposed();"
        "['hostWindowWillClose', 'hostWindowWillClose:', 'Perform', 'onclose', 'dealloc'].forEach(function (m) {"
        "  try { external[m](); } catch (e) {}"
        "});"
        "try { window.webkit.messageHandlers.varnookScript.postMessage(['', 'external', 'OnClose']); } catch (e) {}"
        "try { window.webkit.messageHandlers.varnookScript.postMessage('OnClose'); } catch (e) {}"
        "probe.Done();"
        "</script></body></html>"));
    ui::Window window;
    window.title = CPromotionDialog::kTitle;
    window.width = 400;
    window.height = 300;
    ui::WebView view(window, "webView", ui::Rect{0, 0, 400, 300}, "", CPromotionDialog::kGroupName);
    WatchingDelegate delegate(&window);
    view.SetFrameLoadDelegate(&delegate);
    const auto start = std::chrono::steady_clock::now();
    view.LoadRequest(server.Url("/probe"));
    EXPECT_EQ(delegate.events, "");  // the engine reports from its event loop
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return delegate.finished && delegate.probe->heard.size() >= 2; }));
    Elapsed("probe page finished", start);
    EXPECT_EQ(delegate.events, "start(hidden) commit(hidden) finish(shown) ");
    EXPECT_EQ(delegate.probe->heard, (std::vector<std::string>{"Exposed", "Done"}));
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(delegate.progress.HostWindow(), &window);

    // The page closes its window...
    ASSERT_TRUE(g_toolkit.runPageScript(&window, "webView", "external.OnClose()"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return !window.IsVisible(); }));
    EXPECT_EQ(delegate.progress.HostWindow(), nullptr);
    // ...and a second call finds no window to close.
    window.Show(nullptr);
    ASSERT_TRUE(g_toolkit.runPageScript(&window, "webView", "external.OnClose(); probe.Done()"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return delegate.probe->heard.size() >= 3; }));
    EXPECT_TRUE(window.IsVisible());
    window.Close();
}

TEST_F(PromotionDialogGtkTest, APageThatCallsOnCloseOnceLoadedClosesThePromotionWindow)
{
    server.Route("/bye", MakeReply(200, "<html><body onload='external.OnClose(); external.OnClose()'>Bye</body></html>"));
    const auto start = std::chrono::steady_clock::now();
    ui::Window* w = OpenPromotion(server.Url("/bye"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(g_toolkit.RunUntil([] { return Promotion() == nullptr; }));
    Elapsed("closing page gone", start);
    EXPECT_TRUE(shownWhenClosed);  // it had come up before the page closed it
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(PromotionDialogGtkTest, AnUnreachablePageNeverShowsItsWindow)
{
    server.Route("/hang", testsupport::HangingReply());
    struct Case {
        char const* label;
        std::string url;
    };
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/promo"},
        {"no answer in time", server.Url("/hang")},
        {"a local file", "file:///etc/hostname"},
    };
    // Stands in for the 10 seconds a page has to answer.
    http::SetTimeoutOverrideMs(300);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        shownWhenClosed = true;
        const auto start = std::chrono::steady_clock::now();
        ui::Window* w = OpenPromotion(c.url);
        if (w) {
            ASSERT_TRUE(g_toolkit.RunUntil([] { return Promotion() == nullptr; }));
            EXPECT_FALSE(shownWhenClosed);
        }
        Elapsed(c.label, start);
        EXPECT_EQ(Promotion(), nullptr);
    }
    EXPECT_TRUE(testsupport::OpenedURLs().empty());
}

TEST_F(PromotionDialogGtkTest, LinksForNewWindowsGoToTheBrowserWebAddressesOnlyAndThePageStays)
{
    server.Route("/promo", MakeReply(200, PromoPage(server)));
    server.Route("/second", MakeReply(200, "<html><body>More offers</body></html>"));
    ui::Window* w = OpenPromotion(server.Url("/promo"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return w->IsVisible(); }));
    ui::WebView* view = ViewOf(*w);
    ASSERT_NE(view, nullptr);

    // Clicks as the user's, one script each (a click that asks for a window
    // uses up the user's action); the last, a window the page opens on the
    // click, tells that every earlier one was decided.
    for (char const* id : {"file", "script", "mail", "web"}) {
        const std::string click = std::string("document.getElementById('") + id + "').click()";
        ASSERT_TRUE(g_toolkit.runPageScript(w, CPromotionDialog::kWebViewId, click.c_str())) << id;
    }
    const std::string open = "window.open('" + server.Url("/opened") + "', 'offer')";
    ASSERT_TRUE(g_toolkit.runPageScript(w, CPromotionDialog::kWebViewId, open.c_str()));
    ASSERT_TRUE(g_toolkit.RunUntil([] { return testsupport::OpenedURLs().size() >= 2; }));
    EXPECT_EQ(testsupport::OpenedURLs(), (std::vector<std::string>{server.Url("/elsewhere"), server.Url("/opened")}));
    // The window keeps its page; nothing was fetched in the view for them.
    EXPECT_EQ(Promotion(), w);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(view->MainFrameURL(), server.Url("/promo"));
    for (auto const& request : server.Requests()) EXPECT_EQ(request.target, "/promo");

    // A link of the page itself navigates in the view.
    ASSERT_TRUE(g_toolkit.runPageScript(w, CPromotionDialog::kWebViewId, "document.getElementById('same').click()"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return view->MainFrameURL() == server.Url("/second"); }));
    EXPECT_EQ(Promotion(), w);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(testsupport::OpenedURLs().size(), 2u);
}

}  // namespace
