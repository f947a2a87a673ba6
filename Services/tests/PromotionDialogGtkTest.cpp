// The promotion window drawn by the GTK3 backend under Xvfb, its page in
// WebKitGTK, served by a real HTTP server on 127.0.0.1: the page's scripts
// reach the window's script object, links meant for new windows reach the
// URL recorder in place of the browser, and a screenshot of the rendered
// page stays in the build folder.
#include "Services/PromotionDialog.h"
#include "Services/WebViewGlue.h"

#include "Common/LeakCheck.h"
#include "Common/Web/HttpRequest.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/WebView.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkBackend.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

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
    VKUIGtkPumpProc pump = nullptr;
    VKUIGtkPressProc press = nullptr;

    // Runs a script in the page as the user's own action; true once it ran.
    bool RunPageScript(ui::Window* window, std::string const& script) const
    {
        return runPageScript(window, CPromotionDialog::kWebViewId, script.c_str(), kBoundMs);
    }

    // Handles events until done() holds; false when it never did.
    bool RunUntil(std::function<bool()> done) const
    {
        return runUntil([](void* d) { return (*static_cast<std::function<bool()>*>(d))(); }, &done, kBoundMs);
    }
};

Toolkit g_toolkit;

// WebKit reads a page's script messages in a script context of its own and
// keeps it until no message has come for 10 seconds. Where leaks are checked
// at exit the program runs the toolkit's loop that long before it ends, so
// that the check finds that context gone instead of taking it for one that
// a value our code forgot keeps.
class LetWebKitIdle : public ::testing::Environment {
public:
    void TearDown() override
    {
        constexpr int kScriptContextIdleMs = 11000;  // WebKit's 10 s, and one to spare
        if (kLeaksChecked && g_toolkit.runUntil)
            g_toolkit.runUntil([](void*) { return false; }, nullptr, kScriptContextIdleMs);
    }
};
::testing::Environment* const g_letWebKitIdle = ::testing::AddGlobalTestEnvironment(new LetWebKitIdle);

// The web processes WebKit started for this program (inside its sandbox,
// perhaps, so descendants rather than children).
std::vector<pid_t> WebProcesses()
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0) continue;
            std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
            std::string stat;
            if (!std::getline(in, stat)) continue;
            // pid (name) state ppid ...: the name may hold spaces.
            const auto open = stat.find('(');
            const auto close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
            names[pid] = stat.substr(open + 1, close - open - 1);
            parents[pid] = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    for (auto const& [pid, name] : names) {
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// A screenshot's pixels as 0xRRGGBB.
class Picture {
public:
    explicit Picture(char const* path) : m_surface(cairo_image_surface_create_from_png(path)) {}
    ~Picture() { cairo_surface_destroy(m_surface); }
    Picture(Picture const&) = delete;
    Picture& operator=(Picture const&) = delete;

    bool Loaded() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }
    unsigned At(int x, int y) const
    {
        auto const* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<uint32_t const*>(row)[x] & 0xFFFFFFu;
    }
    // Pixels of the rows [top, bottom) whose colour lies farther than
    // distance (in any channel) from rgb.
    int CountOtherThan(unsigned rgb, int distance, int top, int bottom) const
    {
        int count = 0;
        for (int y = top; y < bottom && y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                if (Distance(At(x, y), rgb) > distance) ++count;
            }
        }
        return count;
    }
    static int Distance(unsigned a, unsigned b)
    {
        int most = 0;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
            if (d > most) most = d;
        }
        return most;
    }

private:
    cairo_surface_t* m_surface;
};

class PromotionDialogGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        setenv("VK_UI", "gtk", 1);
        // The clicks a test sends through the display come as core events.
        setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
        ASSERT_TRUE(ui::ChooseBackend(RB_GTK_MODULE));
        void* module = dlopen(RB_GTK_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        g_toolkit.allocation = reinterpret_cast<VKUIGtkAllocationProc>(dlsym(module, "VKUIGtkAllocation"));
        g_toolkit.screenshot = reinterpret_cast<VKUIGtkScreenshotProc>(dlsym(module, "VKUIGtkScreenshot"));
        g_toolkit.findWindow = reinterpret_cast<VKUIGtkFindWindowProc>(dlsym(module, "VKUIGtkFindWindow"));
        g_toolkit.runUntil = reinterpret_cast<VKUIGtkRunUntilProc>(dlsym(module, "VKUIGtkRunUntil"));
        g_toolkit.runPageScript = reinterpret_cast<VKUIGtkRunPageScriptProc>(dlsym(module, "VKUIGtkRunPageScript"));
        g_toolkit.pump = reinterpret_cast<VKUIGtkPumpProc>(dlsym(module, "VKUIGtkPump"));
        g_toolkit.press = reinterpret_cast<VKUIGtkPressProc>(dlsym(module, "VKUIGtkPress"));
        ASSERT_TRUE(g_toolkit.allocation && g_toolkit.screenshot && g_toolkit.findWindow && g_toolkit.runUntil &&
                    g_toolkit.runPageScript && g_toolkit.pump && g_toolkit.press);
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
    ASSERT_TRUE(g_toolkit.screenshot(w, RB_SCREENSHOT_DIR "/PromotionWindow.png"));
    // The page drew: its header's colour across the top with white text in
    // it, the page's own background below with the links' text on it.
    Picture shot(RB_SCREENSHOT_DIR "/PromotionWindow.png");
    ASSERT_TRUE(shot.Loaded());
    ASSERT_GE(shot.Width(), 1010);
    ASSERT_GE(shot.Height(), 900);
    const unsigned header = 0x1f5f8b, background = 0xf4f1e8;
    for (int x : {2, 500, 1005}) EXPECT_LE(Picture::Distance(shot.At(x, 2), header), 8) << x;
    EXPECT_LE(Picture::Distance(shot.At(1005, 890), background), 8);
    EXPECT_GT(shot.CountOtherThan(header, 100, 40, 100), 1000);  // the heading
    EXPECT_EQ(shot.CountOtherThan(header, 8, 0, 30), 0);
    EXPECT_GT(shot.CountOtherThan(background, 100, 250, 500), 1000);  // the links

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
    ASSERT_TRUE(g_toolkit.RunPageScript(&window, "external.OnClose()"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return !window.IsVisible(); }));
    EXPECT_EQ(delegate.progress.HostWindow(), nullptr);
    // ...and a second call finds no window to close.
    window.Show(nullptr);
    ASSERT_TRUE(g_toolkit.RunPageScript(&window, "external.OnClose(); probe.Done()"));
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

    // Clicks as the user's, one script each: a user's action lets one request
    // for a new window through, whether the browser then gets the address or
    // not. The last, a window the page opens on a click of its own, tells
    // that every earlier one was decided.
    for (char const* id : {"file", "script", "mail", "web"}) {
        const std::string click = std::string("document.getElementById('") + id + "').click()";
        ASSERT_TRUE(g_toolkit.RunPageScript(w, click)) << id;
    }
    const std::string open = "window.open('" + server.Url("/opened") + "', 'offer')";
    ASSERT_TRUE(g_toolkit.RunPageScript(w, open));
    ASSERT_TRUE(g_toolkit.RunUntil([] { return testsupport::OpenedURLs().size() >= 2; }));
    EXPECT_EQ(testsupport::OpenedURLs(), (std::vector<std::string>{server.Url("/elsewhere"), server.Url("/opened")}));
    // The window keeps its page; nothing was fetched in the view for them.
    EXPECT_EQ(Promotion(), w);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(view->MainFrameURL(), server.Url("/promo"));
    for (auto const& request : server.Requests()) EXPECT_EQ(request.target, "/promo");

    // A link of the page itself navigates in the view.
    ASSERT_TRUE(g_toolkit.RunPageScript(w, "document.getElementById('same').click()"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return view->MainFrameURL() == server.Url("/second"); }));
    EXPECT_EQ(Promotion(), w);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(testsupport::OpenedURLs().size(), 2u);
}

// A web process that dies while the promotion window loads or shows its page
// closes the window (unseen when it had not come up yet) and the program
// goes on. WebKit still reports the death after its signal is handled, so
// the view must outlive that: ten windows at once, as that showed in most
// windows, not all.
class DeadWebProcessTest : public PromotionDialogGtkTest {
protected:
    static constexpr int kWindows = 10;

    // Opens the windows on path, lets them come up when shown, kills their
    // web processes when killed is set, and waits for every window to go.
    void OpenUntilClosed(std::string const& path, bool shown, bool killed)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ui::Window*> windows;
        int closed = 0, closedShown = 0;
        for (int i = 0; i < kWindows; ++i) {
            CPromotionDialog().Open(server.Url(path).c_str());
            ui::Window* w = Promotion();
            ASSERT_NE(w, nullptr);
            // Found by its title no more; followed till it closes.
            w->title = "promotion " + std::to_string(i);
            w->AddWillCloseObserver(this, [&](ui::Window& closing) {
                ++closed;
                if (closing.IsVisible()) ++closedShown;
                windows.erase(std::remove(windows.begin(), windows.end(), &closing), windows.end());
            });
            windows.push_back(w);
        }
        if (shown) {
            ASSERT_TRUE(g_toolkit.RunUntil([&] {
                return std::all_of(windows.begin(), windows.end(), [](ui::Window* w) { return w->IsVisible(); });
            }));
            EXPECT_EQ(closed, 0);
        }
        if (killed) {
            std::vector<pid_t> const processes = WebProcesses();
            ASSERT_FALSE(processes.empty());
            for (pid_t pid : processes) ::kill(pid, SIGKILL);
        }
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return closed == kWindows; }));
        EXPECT_EQ(closedShown, shown ? kWindows : 0);
        Elapsed(killed ? "windows of killed pages closed" : "windows of crashed pages closed", start);
        g_toolkit.pump();  // whatever the windows left to be done later
    }
};

TEST_F(DeadWebProcessTest, ARedirectToALocalFileThatCrashesItClosesTheWindowUnseen)
{
    // This WebKit's web process crashes on that answer.
    server.Redirect("/moved", "file:///etc/passwd");
    OpenUntilClosed("/moved", false, false);
    EXPECT_TRUE(testsupport::OpenedURLs().empty());
}

TEST_F(DeadWebProcessTest, AKilledOneClosesTheShownWindow)
{
    server.Route("/promo", MakeReply(200, "<html><body>Offers</body></html>"));
    OpenUntilClosed("/promo", true, true);
}

TEST_F(PromotionDialogGtkTest, OneUserActionOpensAtMostOneBrowserWindow)
{
    server.Route("/promo", MakeReply(200, PromoPage(server)));
    ui::Window* w = OpenPromotion(server.Url("/promo"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return w->IsVisible(); }));

    // A click whose script asks for twenty windows gets the first.
    const std::string many = "for (var i = 0; i < 20; ++i) window.open('" + server.Url("/many?") + "' + i);";
    ASSERT_TRUE(g_toolkit.RunPageScript(w, many));
    // A link for a new window and a script's window in one click: one of them.
    const std::string both = "document.getElementById('web').click(); window.open('" + server.Url("/both") + "');";
    ASSERT_TRUE(g_toolkit.RunPageScript(w, both));
    // The next click gets its own window; its arrival tells that everything
    // asked before was decided.
    const std::string next = "window.open('" + server.Url("/next") + "')";
    ASSERT_TRUE(g_toolkit.RunPageScript(w, next));
    ASSERT_TRUE(g_toolkit.RunUntil([] { return testsupport::OpenedURLs().size() >= 3; }));
    std::vector<std::string> const opened = testsupport::OpenedURLs();  // sorted
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[1], server.Url("/many?0"));
    EXPECT_EQ(opened[2], server.Url("/next"));
    EXPECT_TRUE(opened[0] == server.Url("/both") || opened[0] == server.Url("/elsewhere")) << opened[0];
    EXPECT_EQ(Promotion(), w);
    EXPECT_EQ(ViewOf(*w)->MainFrameURL(), server.Url("/promo"));
}

TEST_F(PromotionDialogGtkTest, EachClickOfTheUserInThePageOpensOneBrowserWindow)
{
    // The whole page is one offer whose click asks for twenty windows.
    server.Route("/offer", MakeReply(200,
        "<html><body style='margin:0'><div style='width:400px;height:300px' onclick=\"for (var i = 0; i < 20; ++i)"
        " window.open('" + server.Url("/many?") + "' + i); probe.Done()\">Offers</div></body></html>"));
    ui::Window window;
    window.title = "offer";
    window.width = 400;
    window.height = 300;
    ui::WebView view(window, CPromotionDialog::kWebViewId, ui::Rect{0, 0, 400, 300}, "", CPromotionDialog::kGroupName);
    WatchingDelegate delegate(&window);
    VKWebUIHandler policy;
    view.SetFrameLoadDelegate(&delegate);
    view.SetPolicyDelegate(&policy);
    view.LoadRequest(server.Url("/offer"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return delegate.finished; }));
    for (std::size_t clicks = 1; clicks <= 2; ++clicks) {
        ASSERT_TRUE(g_toolkit.press(&window, CPromotionDialog::kWebViewId, 200, 150));
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return delegate.probe->heard.size() >= clicks; }));
    }
    EXPECT_EQ(testsupport::OpenedURLs(), (std::vector<std::string>{server.Url("/many?0"), server.Url("/many?0")}));
    window.Close();
}

TEST_F(PromotionDialogGtkTest, AScriptGivenUpBeforeThePageLoadedIsNotSent)
{
    server.Route("/hang", testsupport::HangingReply());
    ui::Window window;
    window.title = "loading";
    window.width = 400;
    window.height = 300;
    ui::WebView view(window, CPromotionDialog::kWebViewId, ui::Rect{0, 0, 400, 300}, "", CPromotionDialog::kGroupName);
    WatchingDelegate delegate(&window);
    view.SetFrameLoadDelegate(&delegate);
    view.LoadRequest(server.Url("/hang"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return !delegate.events.empty(); }));
    // No time left: nothing is sent and nothing stays behind (the sanitizer
    // build's leak check tells).
    EXPECT_FALSE(g_toolkit.runPageScript(&window, CPromotionDialog::kWebViewId, "probe.Done()", 0));
    EXPECT_EQ(delegate.events, "start(hidden) ");
    EXPECT_TRUE(delegate.probe->heard.empty());
}

}  // namespace
