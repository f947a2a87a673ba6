// What the tests of the promotion window under the GTK3 backend share: the
// backend's test controls, the web processes WebKit started, a fixture with
// a real HTTP server on 127.0.0.1 whose opened URLs go to the recorder, and
// a load delegate that notes what the window showed at each event and gives
// the page a recorder of its own.
#pragma once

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

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace promotiongtk {

// Bounds a wait that would otherwise hang a broken test. A page answers here
// within milliseconds, but WebKit's first start in a sanitizer build on a
// busy two-core machine takes seconds.
constexpr int kBoundMs = 30000;

struct Toolkit {
    VKUIGtkAllocationProc allocation = nullptr;
    VKUIGtkWidgetProc widget = nullptr;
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

inline Toolkit g_toolkit;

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
inline ::testing::Environment* const g_letWebKitIdle = ::testing::AddGlobalTestEnvironment(new LetWebKitIdle);

// The web processes WebKit started for this program (inside its sandbox,
// perhaps, so descendants rather than children).
inline std::vector<pid_t> WebProcesses()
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

// Milliseconds since start, printed with what they measured.
inline long Elapsed(char const* what, std::chrono::steady_clock::time_point start)
{
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    std::printf("[ load time ] %s: %ld ms\n", what, ms);
    return ms;
}

class PromotionGtkFixture : public ::testing::Test {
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
        g_toolkit.widget = reinterpret_cast<VKUIGtkWidgetProc>(dlsym(module, "VKUIGtkWidget"));
        g_toolkit.screenshot = reinterpret_cast<VKUIGtkScreenshotProc>(dlsym(module, "VKUIGtkScreenshot"));
        g_toolkit.findWindow = reinterpret_cast<VKUIGtkFindWindowProc>(dlsym(module, "VKUIGtkFindWindow"));
        g_toolkit.runUntil = reinterpret_cast<VKUIGtkRunUntilProc>(dlsym(module, "VKUIGtkRunUntil"));
        g_toolkit.runPageScript = reinterpret_cast<VKUIGtkRunPageScriptProc>(dlsym(module, "VKUIGtkRunPageScript"));
        g_toolkit.pump = reinterpret_cast<VKUIGtkPumpProc>(dlsym(module, "VKUIGtkPump"));
        g_toolkit.press = reinterpret_cast<VKUIGtkPressProc>(dlsym(module, "VKUIGtkPress"));
        ASSERT_TRUE(g_toolkit.allocation && g_toolkit.widget && g_toolkit.screenshot && g_toolkit.findWindow &&
                    g_toolkit.runUntil && g_toolkit.runPageScript && g_toolkit.pump && g_toolkit.press);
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
    // widgets are made as the load starts, hidden); shownWhenClosed tells
    // whether it was shown when it closed.
    ui::Window* OpenPromotion(std::string const& url)
    {
        CPromotionDialog().Open(url.c_str());
        ui::Window* w = Promotion();
        if (w) w->AddWillCloseObserver(this, [this](ui::Window& closing) { shownWhenClosed = closing.IsVisible(); });
        return w;
    }

    bool shownWhenClosed = false;
    testsupport::HttpServer server;
};

// The page's recorder: the methods it called, in order. Granted and Refused
// tell what became of a request of the page's.
class ProbeScriptable : public ui::WebScriptable {
public:
    std::vector<std::string> Selectors() const override
    {
        return {"Exposed", "Done", "FullScreen", "Granted", "Refused"};
    }
    std::string WebScriptNameForSelector(std::string const& selector) const override { return selector; }
    bool IsSelectorExcludedFromWebScript(std::string const&) const override { return false; }
    void Perform(std::string const& selector) override { heard.push_back(selector); }
    std::vector<std::string> heard;
};

// Stands in for the promotion window's load delegate and writes down what
// the window showed at each event; it also gives the page the recorder.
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

}  // namespace promotiongtk
