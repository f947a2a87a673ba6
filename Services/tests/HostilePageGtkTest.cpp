// What a hostile page, or a web process that hangs or dies, cannot do to the
// promotion window under the GTK3 backend under Xvfb, with real X input
// (XTest key presses and clicks, button presses through the display) where a
// user's action matters: the page raises no dialog of the system's and holds
// no loop of the host's, gets no permission (nor the pointer, which another
// client of the display then could not take), one key tap lets one new
// window through and keys held together no more than their presses, the
// load's limit closes the window of a hanging web process unseen, the
// backend's test controls use nothing the page's end freed, and a forgotten
// window's widgets reach it no more.
#include "Services/tests/PromotionGtkFixture.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

using namespace promotiongtk;
using testsupport::HangingReply;
using testsupport::MakeReply;

// Watches the toolkit's main loop from one of its own sources: how deeply
// loops were nested when it ran (1: the host's own loop), and the dialogs
// of the toolkit's that showed, answered with Cancel at once so that a test
// that finds one does not hang in it.
class LoopWatch {
public:
    LoopWatch() : m_source(g_timeout_add(20, Look, this)) {}
    ~LoopWatch() { g_source_remove(m_source); }
    LoopWatch(LoopWatch const&) = delete;
    LoopWatch& operator=(LoopWatch const&) = delete;

    int deepest = 0;
    std::vector<std::string> dialogs;

private:
    static gboolean Look(gpointer self)
    {
        auto* watch = static_cast<LoopWatch*>(self);
        watch->deepest = std::max(watch->deepest, g_main_depth());
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* t = toplevels; t; t = t->next) {
            if (!GTK_IS_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data))) continue;
            watch->dialogs.push_back(G_OBJECT_TYPE_NAME(t->data));
            gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_CANCEL);
            gtk_widget_hide(GTK_WIDGET(t->data));
        }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
    }

    guint m_source;
};

// Runs heard(params) at each emission of a web view's signal, before any
// handler (ours answer some of them and end the emission).
class SignalHook {
public:
    SignalHook(GtkWidget* view, char const* signal, std::function<void(GValue const*)> heard)
        : m_signal(g_signal_lookup(signal, G_OBJECT_TYPE(view))), m_heard(std::move(heard))
    {
        m_hook = g_signal_add_emission_hook(m_signal, 0, Heard, this, nullptr);
    }
    ~SignalHook() { g_signal_remove_emission_hook(m_signal, m_hook); }
    SignalHook(SignalHook const&) = delete;
    SignalHook& operator=(SignalHook const&) = delete;

private:
    static gboolean Heard(GSignalInvocationHint*, guint, GValue const* params, gpointer self)
    {
        static_cast<SignalHook*>(self)->m_heard(params);
        return TRUE;
    }

    guint m_signal;
    gulong m_hook = 0;
    std::function<void(GValue const*)> m_heard;
};

// The toolkit's connection to the display with the pointer moved, through
// the X server's test extension, over the centre of the window's web view
// (the window under it has the keyboard); null when the view is not shown.
Display* PointAtView(ui::Window& window)
{
    GtkWidget* view = GTK_WIDGET(g_toolkit.widget(&window, CPromotionDialog::kWebViewId));
    GdkWindow* gdk = view ? gtk_widget_get_window(gtk_widget_get_toplevel(view)) : nullptr;
    if (!gdk) return nullptr;
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    if (!XTestFakeMotionEvent(display, -1, x + a.x + a.width / 2, y + a.y + a.height / 2, CurrentTime))
        return nullptr;
    return display;
}

// A key pressed or released as the user's, over the window's web view; the
// server has taken it on return.
void SendKey(ui::Window& window, KeySym key, bool down)
{
    Display* display = PointAtView(window);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down, CurrentTime));
    XSync(display, False);
}

// A tap of a key as the user's: pressed and released over the web view.
void TapKey(ui::Window& window, KeySym key)
{
    SendKey(window, key, true);
    SendKey(window, key, false);
}

// A click of the first button as the user's, in the middle of the web view.
void ClickView(ui::Window& window)
{
    Display* display = PointAtView(window);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(XTestFakeButtonEvent(display, 1, True, CurrentTime));
    ASSERT_TRUE(XTestFakeButtonEvent(display, 1, False, CurrentTime));
    XSync(display, False);
}

// A window with a web view whose delegates are the promotion window's (its
// page shows it, a failed load closes it), the page with a recorder.
class PageWindow {
public:
    explicit PageWindow(std::string const& title)
    {
        window.title = title;
        window.width = 400;
        window.height = 300;
        view.SetFrameLoadDelegate(&delegate);
        view.SetPolicyDelegate(&policy);
    }

    ui::Window window;
    ui::WebView view{window, CPromotionDialog::kWebViewId, ui::Rect{0, 0, 400, 300}, "", CPromotionDialog::kGroupName};
    WatchingDelegate delegate{&window};
    VKWebUIHandler policy;
};

class HostilePageGtkTest : public PromotionGtkFixture {
protected:
    // A promotion window once its page came up, or null. Its load may take
    // as long as the test's bound (valgrind makes it slow).
    ui::Window* OpenShownPromotion(std::string const& url)
    {
        http::SetTimeoutOverrideMs(kBoundMs);
        ui::Window* w = OpenPromotion(url);
        if (!w || !g_toolkit.RunUntil([&] { return Promotion() != w || w->IsVisible(); })) return nullptr;
        return Promotion() == w ? w : nullptr;
    }
};

TEST_F(HostilePageGtkTest, APageRaisesNoDialogOfTheSystemAndHoldsNoLoopOfTheHost)
{
    enum class User { Nothing, PressesInThePage, AnswersEachScriptDialogWithEscape };
    struct Case {
        char const* label;
        std::string body;
        User user;
        int prints;  // asked for by the page
        int scriptDialogs;  // shown inside the view
    };
    // Each page tells the recorder it went on; FullScreen, that it got the
    // screen.
    const std::string whole = "style='display:block;width:400px;height:300px;margin:0'";
    const Case cases[] = {
        {"print() as the page loads", "<script>print(); probe.Done()</script>", User::Nothing, 1, 0},
        {"print() once the page closed its window",
         "<script>external.OnClose(); print(); probe.Done()</script>", User::Nothing, 1, 0},
        {"a file input clicked", "<input type=file " + whole + " oncancel='probe.Done()'>", User::PressesInThePage,
         0, 0},
        {"full screen asked for on a click",
         "<div " + whole +
             " onclick=\"var e = document.documentElement, ask = e.requestFullscreen || e.webkitRequestFullscreen;"
             " if (!ask) probe.Done(); else ask.call(e).then(function () { probe.FullScreen() },"
             " function () { probe.Done() })\">Offer</div>",
         User::PressesInThePage, 0, 0},
        {"alert, confirm and prompt", "<script>alert('a'); confirm('b'); prompt('c'); probe.Done()</script>",
         User::AnswersEachScriptDialogWithEscape, 0, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        server.Route("/page", MakeReply(200, "<html><body style='margin:0'>" + c.body + "</body></html>"));
        PageWindow page(c.label);
        LoopWatch watch;
        page.view.LoadRequest(server.Url("/page"));
        GtkWidget* view = GTK_WIDGET(g_toolkit.widget(&page.window, CPromotionDialog::kWebViewId));
        ASSERT_NE(view, nullptr);
        int prints = 0, scriptDialogs = 0;
        SignalHook printHook(view, "print", [&](GValue const*) { ++prints; });
        SignalHook dialogHook(view, "script-dialog", [&](GValue const*) { ++scriptDialogs; });
        auto const& heard = page.delegate.probe->heard;
        switch (c.user) {
        case User::Nothing:
            break;
        case User::PressesInThePage:
            ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.delegate.finished; }));
            ASSERT_TRUE(g_toolkit.press(&page.window, CPromotionDialog::kWebViewId, 200, 150));
            break;
        case User::AnswersEachScriptDialogWithEscape:
            for (int shown = 1; shown <= c.scriptDialogs; ++shown) {
                // The page waits for its answer; the host's loop runs on.
                ASSERT_TRUE(g_toolkit.RunUntil([&] { return scriptDialogs == shown; }));
                TapKey(page.window, XK_Escape);
            }
            break;
        }
        // The page goes on before its print request is handled; the loop
        // comes back from the handling.
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return !heard.empty() && prints == c.prints; }));
        EXPECT_EQ(heard, std::vector<std::string>{"Done"});
        EXPECT_EQ(scriptDialogs, c.scriptDialogs);
        EXPECT_EQ(watch.deepest, 1);
        EXPECT_TRUE(watch.dialogs.empty()) << watch.dialogs.front();
        std::printf("[ dialogs   ] %s: %zu of the toolkit's, %d in the view, loops %d deep\n", c.label,
                    watch.dialogs.size(), scriptDialogs, watch.deepest);
    }
}

// Every press and every release of a key asks for a window; the release
// then tells the recorder. Each press keeps the page busy for busyMs first,
// as a heavy page would: the presses after it wait in WebKit's queue.
std::string KeysPage(testsupport::HttpServer const& server, int busyMs)
{
    return "<html><body style='margin:0;height:300px' onkeydown=\"busy(); window.open('" + server.Url("/down?") +
           "' + (++window.taps))\" onkeyup=\"window.open('" + server.Url("/up?") + "' + window.taps); probe.Done()\">"
           "<script>window.taps = 0;"
           " function busy() { for (var end = Date.now() + " + std::to_string(busyMs) + "; Date.now() < end;); }"
           "</script>Offers</body></html>";
}

TEST_F(HostilePageGtkTest, EachKeyTapLetsOneNewWindowThrough)
{
    server.Route("/keys", MakeReply(200, KeysPage(server, 0)));
    PageWindow page("keys");
    page.view.LoadRequest(server.Url("/keys"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.window.IsVisible() && page.delegate.finished; }));
    for (std::size_t taps = 1; taps <= 2; ++taps) {
        TapKey(page.window, XK_a);
        // The windows asked for were decided before the page went on.
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.delegate.probe->heard.size() == taps; }));
    }
    std::vector<std::string> const opened = testsupport::OpenedURLs();
    std::printf("[ key taps  ] 2 taps, %zu windows\n", opened.size());
    EXPECT_EQ(opened, (std::vector<std::string>{server.Url("/down?1"), server.Url("/down?2")}));
}

// While the object lives, the display's keys repeat soon and fast, as they
// would for a user who holds a key a little longer, or not at all.
class KeyRepeat {
public:
    KeyRepeat(Display* display, bool repeat) : m_display(display)
    {
        XKeyboardState state;
        XGetKeyboardControl(m_display, &state);
        m_repeated = state.global_auto_repeat == AutoRepeatModeOn;
        m_rateSaved = XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_delay, &m_interval);
        XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 50, 20);
        Set(repeat);
    }
    ~KeyRepeat()
    {
        if (m_rateSaved) XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_delay, m_interval);
        Set(m_repeated);
    }
    KeyRepeat(KeyRepeat const&) = delete;
    KeyRepeat& operator=(KeyRepeat const&) = delete;

private:
    void Set(bool repeat)
    {
        if (repeat)
            XAutoRepeatOn(m_display);
        else
            XAutoRepeatOff(m_display);
        XSync(m_display, False);
    }

    Display* m_display;
    bool m_repeated = true;
    Bool m_rateSaved = False;
    unsigned m_delay = 0, m_interval = 0;
};

// A window of the test's own that takes the keyboard from the others, and
// gives it back, through the display as a window manager would.
class OtherWindow {
public:
    OtherWindow() : m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    {
        gtk_window_set_default_size(GTK_WINDOW(m_window), 100, 100);
        gtk_widget_show(m_window);
    }
    ~OtherWindow() { gtk_widget_destroy(m_window); }
    OtherWindow(OtherWindow const&) = delete;
    OtherWindow& operator=(OtherWindow const&) = delete;

    // True once the window has the keyboard.
    bool TakeKeyboard() { return Focus(m_window); }
    // True once the web view's window has it back.
    static bool GiveBack(GtkWidget* view) { return Focus(gtk_widget_get_toplevel(view)); }

private:
    static bool Focus(GtkWidget* toplevel)
    {
        return g_toolkit.RunUntil([&] {
            if (gtk_window_is_active(GTK_WINDOW(toplevel))) return true;
            if (GdkWindow* gdk = gtk_widget_get_window(toplevel)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
            return false;
        });
    }

    GtkWidget* m_window;
};

TEST_F(HostilePageGtkTest, KeysHeldTogetherOpenAWindowForEachPressAndNoMore)
{
    // Press waits until the page has had the press (WebKit hands it back to
    // the view), Quick only until the view has; Hold, until the view has
    // heard it several times more (its repeats, and those handed back);
    // HoldOn waits for as many more of a key held already. Away gives the
    // keyboard to another window (a release then goes there), Back returns
    // it.
    enum class Act { Press, Quick, Hold, HoldOn, Release, Away, Back };
    struct Step {
        Act act;
        KeySym key;
    };
    struct Case {
        char const* label;
        int busyMs;  // the page's work on each press
        bool repeat;
        std::vector<Step> steps;
        // The fewest windows that the presses open: a press that comes
        // before the page had the one before may be one action with it.
        std::size_t fewest;
    };
    const Case cases[] = {
        {"Shift held, then a held", 0, true,
         {{Act::Press, XK_Shift_L}, {Act::Hold, XK_a}, {Act::Release, XK_a}, {Act::Release, XK_Shift_L}}, 2},
        {"Shift held, then at once a held", 0, true,
         {{Act::Quick, XK_Shift_L}, {Act::Hold, XK_a}, {Act::Release, XK_a}, {Act::Release, XK_Shift_L}}, 1},
        {"a held, Shift pressed, a held on", 0, true,
         {{Act::Hold, XK_a}, {Act::Press, XK_Shift_L}, {Act::HoldOn, XK_a}, {Act::Release, XK_a},
          {Act::Release, XK_Shift_L}},
         2},
        {"a held, s tapped meanwhile", 0, true,
         {{Act::Hold, XK_a}, {Act::Press, XK_s}, {Act::Release, XK_s}, {Act::Release, XK_a}}, 2},
        // The page lags behind the repeats of a: its presses wait in WebKit's
        // queue, and come back to the view, while s is held.
        {"a held, s held meanwhile, on a slow page", 40, true,
         {{Act::Hold, XK_a}, {Act::Hold, XK_s}, {Act::Release, XK_s}, {Act::Release, XK_a}}, 2},
        {"a pressed, released in another window, pressed again", 0, false,
         {{Act::Press, XK_a}, {Act::Away, 0}, {Act::Release, XK_a}, {Act::Back, 0}, {Act::Press, XK_a},
          {Act::Release, XK_a}},
         2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::StartRecordingURLs();
        server.Route("/keys", MakeReply(200, KeysPage(server, c.busyMs)));
        PageWindow page(c.label);
        page.view.LoadRequest(server.Url("/keys"));
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.window.IsVisible() && page.delegate.finished; }));
        GtkWidget* view = GTK_WIDGET(g_toolkit.widget(&page.window, CPromotionDialog::kWebViewId));
        Display* display = PointAtView(page.window);
        ASSERT_NE(display, nullptr);
        KeyRepeat repeat(display, c.repeat);
        std::map<guint16, int> heard;  // presses the view heard, by key
        SignalHook pressHook(view, "key-press-event", [&](GValue const* params) {
            auto const* key = static_cast<GdkEventKey const*>(g_value_get_boxed(&params[1]));
            if (g_value_get_object(&params[0]) == view) ++heard[key->hardware_keycode];
        });
        std::unique_ptr<OtherWindow> other;
        std::size_t presses = 0, releases = 0;
        for (Step const& step : c.steps) {
            const guint16 code = XKeysymToKeycode(display, step.key);
            const int before = heard[code];
            switch (step.act) {
            case Act::Press:
            case Act::Quick:
            case Act::Hold:
                SendKey(page.window, step.key, true);
                ++presses;
                break;
            case Act::HoldOn:
                break;
            case Act::Release:
                SendKey(page.window, step.key, false);
                if (other) continue;
                ++releases;
                // The page had the release once it tells the recorder.
                ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.delegate.probe->heard.size() == releases; }));
                continue;
            case Act::Away:
                other = std::make_unique<OtherWindow>();
                ASSERT_TRUE(other->TakeKeyboard());
                continue;
            case Act::Back:
                ASSERT_TRUE(OtherWindow::GiveBack(view));
                other.reset();
                continue;
            }
            const int wanted = step.act == Act::Press ? 2 : step.act == Act::Quick ? 1 : 10;
            ASSERT_TRUE(g_toolkit.RunUntil([&] { return heard[code] >= before + wanted; }));
        }
        std::vector<std::string> const opened = testsupport::OpenedURLs();
        std::printf("[ held keys ] %s: %zu presses, %zu windows\n", c.label, presses, opened.size());
        EXPECT_LE(opened.size(), presses);
        EXPECT_GE(opened.size(), c.fewest);
    }
}

// Whether another client of the display could take the pointer (GrabSuccess,
// given back at once) or someone holds it (AlreadyGrabbed).
int GrabPointerElsewhere()
{
    Display* other = XOpenDisplay(nullptr);
    if (!other) return -1;
    const int grabbed = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    if (grabbed == GrabSuccess) XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
    return grabbed;
}

TEST_F(HostilePageGtkTest, APagesPointerLockIsRefusedOnAClickAndOnEscape)
{
    // The page asks for the pointer on every click and every key, press or
    // release; a release tells the recorder.
    server.Route("/lock", MakeReply(200,
        "<html><body style='margin:0;height:300px' onclick='lock()' onkeydown='lock()'"
        " onkeyup='lock(); probe.Done()'><script>\n"
        "function lock() { var p = document.body.requestPointerLock(); if (p && p.catch) p.catch(function () {}) }\n"
        "document.onpointerlockchange = function () { if (document.pointerLockElement) probe.Granted() };\n"
        "document.onpointerlockerror = function () { probe.Refused() };\n"
        "</script>Offers</body></html>"));
    PageWindow page("lock");
    page.view.LoadRequest(server.Url("/lock"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.window.IsVisible() && page.delegate.finished; }));
    auto const& heard = page.delegate.probe->heard;
    ClickView(page.window);
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return !heard.empty(); }));
    const int afterClick = GrabPointerElsewhere();
    constexpr std::size_t kEscapes = 4;
    for (std::size_t taps = 1; taps <= kEscapes; ++taps) {
        TapKey(page.window, XK_Escape);
        ASSERT_TRUE(g_toolkit.RunUntil(
            [&] { return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), "Done")) == taps; }));
    }
    const int afterEscape = GrabPointerElsewhere();
    std::printf("[ lock      ] pointer %s after the click, %s after %zu Escapes\n",
                afterClick == GrabSuccess ? "free" : "held", afterEscape == GrabSuccess ? "free" : "held", kEscapes);
    EXPECT_EQ(afterClick, GrabSuccess);
    EXPECT_EQ(afterEscape, GrabSuccess);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Granted"), 0);
}

TEST_F(HostilePageGtkTest, EveryPermissionAPageAsksForIsDenied)
{
    struct Case {
        char const* label;
        std::string ask;  // a script run on the user's click
    };
    const Case cases[] = {
        {"geolocation",
         "navigator.geolocation.getCurrentPosition(function () { probe.Granted() },"
         " function (e) { if (e.code == e.PERMISSION_DENIED) probe.Refused(); else probe.Done() });"},
        {"notifications",
         "Notification.requestPermission().then(function (p) {"
         " if (p == 'granted') probe.Granted(); else if (p == 'denied') probe.Refused(); else probe.Done() });"},
        {"camera and microphone",
         "if (!navigator.mediaDevices) probe.Done(); else navigator.mediaDevices.getUserMedia({audio: true, video: true})"
         ".then(function () { probe.Granted() },"
         " function (e) { if (e.name == 'NotAllowedError') probe.Refused(); else probe.Done() });"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        server.Route("/ask", MakeReply(200, "<html><body style='margin:0;height:300px' onclick='ask()'><script>"
                                            "function ask() {" + c.ask + "}</script>Offers</body></html>"));
        PageWindow page(c.label);
        page.view.LoadRequest(server.Url("/ask"));
        GtkWidget* view = GTK_WIDGET(g_toolkit.widget(&page.window, CPromotionDialog::kWebViewId));
        ASSERT_NE(view, nullptr);
        // WebKit's stand-in camera and microphone: without a device it
        // refuses a page itself, before anyone is asked.
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return page.window.IsVisible() && page.delegate.finished; }));
        std::vector<std::string> requests;
        SignalHook requestHook(view, "permission-request", [&](GValue const* params) {
            requests.push_back(G_OBJECT_TYPE_NAME(g_value_get_object(&params[1])));
        });
        auto const& heard = page.delegate.probe->heard;
        ClickView(page.window);
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return !heard.empty(); }));
        std::printf("[ permission] %s: %zu asked of the view (%s), the page heard %s\n", c.label, requests.size(),
                    requests.empty() ? "none" : requests.front().c_str(), heard.front().c_str());
        EXPECT_EQ(heard, std::vector<std::string>{"Refused"});
    }
}

// Stops every web process of ours at one moment of the next load, and lets
// them go on when it goes.
class WebProcessStop {
public:
    enum class Moment { NavigationDecision, LoadStart, ResponseDecision };

    WebProcessStop(GtkWidget* view, Moment moment)
        : m_decision(view, "decide-policy",
                     [this, moment](GValue const* params) {
                         const int type = g_value_get_enum(&params[2]);
                         if ((moment == Moment::NavigationDecision && type == kNavigationDecision) ||
                             (moment == Moment::ResponseDecision && type == kResponseDecision))
                             Stop();
                     }),
          m_load(view, "load-changed", [this, moment](GValue const* params) {
              if (moment == Moment::LoadStart && g_value_get_enum(&params[1]) == kLoadStarted) Stop();
          })
    {
    }
    ~WebProcessStop()
    {
        for (pid_t pid : stopped) ::kill(pid, SIGCONT);
    }
    WebProcessStop(WebProcessStop const&) = delete;
    WebProcessStop& operator=(WebProcessStop const&) = delete;

    std::vector<pid_t> stopped;

private:
    // The values of WebKit's enumerations that the hooks read (its policy
    // decision types, its load events).
    static constexpr int kNavigationDecision = 0;
    static constexpr int kResponseDecision = 2;
    static constexpr int kLoadStarted = 0;

    void Stop()
    {
        if (!stopped.empty()) return;
        for (pid_t pid : WebProcesses()) {
            if (::kill(pid, SIGSTOP) == 0) stopped.push_back(pid);
        }
    }

    SignalHook m_decision;
    SignalHook m_load;
};

class LoadFinished : public ui::WebFrameLoadDelegate {
public:
    void DidFinishLoad(ui::WebView&) override { done = true; }
    bool done = false;
};

TEST_F(HostilePageGtkTest, TheLoadLimitClosesTheWindowOfAHangingWebProcessUnseen)
{
    using Moment = WebProcessStop::Moment;
    struct Case {
        char const* label;
        Moment moment;
        // What may reach the load delegate. The page's answer is its commit,
        // so that its window objects are there for its first script: it may
        // come while the web process is stopped at load start.
        std::vector<std::string> events;
    };
    const std::string answered = "start(hidden) commit(hidden) fail(hidden) ";
    const Case cases[] = {
        {"at the navigation decision", Moment::NavigationDecision, {"fail(hidden) "}},
        {"at load start", Moment::LoadStart, {"start(hidden) fail(hidden) ", answered}},
        {"at the response decision", Moment::ResponseDecision, {answered}},
    };
    // Stands in for the 10 seconds a page has to reach its view; it leaves
    // room for the way to the moment of the stop.
    constexpr long kLimitMs = 2000;
    server.Route("/warm", MakeReply(200, "<html><body>Warm</body></html>"));
    server.Route("/promo", MakeReply(200, "<html><body>Offers</body></html>"));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        PageWindow page(c.label);
        // The view's web process starts on a page the window does not show.
        LoadFinished warm;
        page.view.SetFrameLoadDelegate(&warm);
        page.view.LoadRequest(server.Url("/warm"));
        ASSERT_TRUE(g_toolkit.RunUntil([&] { return warm.done && WebProcesses().size() == 1; }));
        page.view.SetFrameLoadDelegate(&page.delegate);
        bool closed = false;
        page.window.AddWillCloseObserver(&closed, [&](ui::Window&) { closed = true; });

        WebProcessStop stop(GTK_WIDGET(g_toolkit.widget(&page.window, CPromotionDialog::kWebViewId)), c.moment);
        http::SetTimeoutOverrideMs(kLimitMs);
        const auto start = std::chrono::steady_clock::now();
        page.view.LoadRequest(server.Url("/promo"));
        const bool closedInTime =
            g_toolkit.runUntil([](void* c) { return *static_cast<bool*>(c); }, &closed, 5 * kLimitMs);
        const long ms = Elapsed(c.label, start);
        EXPECT_EQ(stop.stopped.size(), 1u);
        EXPECT_TRUE(closedInTime);
        EXPECT_GE(ms, kLimitMs);
        EXPECT_NE(std::find(c.events.begin(), c.events.end(), page.delegate.events), c.events.end())
            << page.delegate.events;
        EXPECT_FALSE(page.window.IsVisible());
        http::SetTimeoutOverrideMs(0);
    }
}

TEST_F(HostilePageGtkTest, AScriptRunWhileThePageLoadsAndClosesItsWindowEnds)
{
    // The page keeps loading (its picture never comes) and closes its window
    // half a second after its answer.
    server.Route("/hang.png", HangingReply());
    server.Route("/promo", MakeReply(200,
        "<html><body><img src='/hang.png'><script>setTimeout(function () { external.OnClose() }, 500)</script>"
        "</body></html>"));
    ui::Window* w = OpenShownPromotion(server.Url("/promo"));
    ASSERT_NE(w, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // Waits for the page to load: it never does, and the window goes.
    EXPECT_FALSE(g_toolkit.RunPageScript(w, "document.title = 'ran'"));
    EXPECT_LT(Elapsed("script given up with its window", start), kBoundMs / 2);
    EXPECT_EQ(Promotion(), nullptr);
    EXPECT_TRUE(shownWhenClosed);
}

// Kills a process and waits until it has ended (its parent may not have
// reaped it yet); false when that did not happen within the bound.
bool Kill(pid_t pid)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;  // gone already
    pollfd ended{fd, POLLIN, 0};
    const bool killed = ::kill(pid, SIGKILL) == 0 && poll(&ended, 1, kBoundMs) == 1;
    close(fd);
    return killed;
}

TEST_F(HostilePageGtkTest, AScreenshotOfAWindowWhoseWebProcessDiedEnds)
{
    server.Route("/promo", MakeReply(200, "<html><body>Offers</body></html>"));
    ui::Window* w = OpenShownPromotion(server.Url("/promo"));
    ASSERT_NE(w, nullptr);
    std::vector<pid_t> const processes = WebProcesses();
    ASSERT_FALSE(processes.empty());
    // Ended before the screenshot starts: the toolkit hears of it as the
    // screenshot handles what is pending, and the window closes.
    for (pid_t pid : processes) ASSERT_TRUE(Kill(pid));
    mkdir(RB_SCREENSHOT_DIR, 0755);
    char const* path = RB_SCREENSHOT_DIR "/DeadPage.png";
    std::remove(path);
    EXPECT_FALSE(g_toolkit.screenshot(w, path));
    EXPECT_EQ(Promotion(), nullptr);
    EXPECT_FALSE(std::ifstream(path).good());
}

// Records what reaches a window's delegate.
class ActionRecorder : public ui::WindowDelegate {
public:
    void PerformAction(ui::Window&, std::string const& action, ui::Control&) override { heard.push_back(action); }
    void MouseEntered(ui::Window&, ui::Control& control) override { heard.push_back("entered " + control.id); }
    void MouseExited(ui::Window&, ui::Control& control) override { heard.push_back("exited " + control.id); }
    std::vector<std::string> heard;
};

// Loads a page into a window and runs finished() from inside the view's
// signal that reports the finished load, where the window's widgets may not
// be destroyed yet.
class FinishedInSignal : public ui::WebFrameLoadDelegate {
public:
    explicit FinishedInSignal(std::function<void()> finished) : m_finished(std::move(finished)) {}
    void DidCommitLoad(ui::WebView& view) override { view.HostWindow().Show(nullptr); }
    void DidFinishLoad(ui::WebView&) override
    {
        if (m_finished) std::exchange(m_finished, nullptr)();
        done = true;
    }
    bool done = false;

private:
    std::function<void()> m_finished;
};

void AddControls(ui::Window& window)
{
    window.title = "forgotten";
    window.width = 400;
    window.height = 300;
    for (auto [id, kind] : {std::pair{"press", ui::ControlKind::Button}, std::pair{"tick", ui::ControlKind::CheckBox},
                            std::pair{"logo", ui::ControlKind::ImageButton}}) {
        ui::Control control;
        control.id = id;
        control.kind = kind;
        control.frame = ui::Rect{10, 10, 80, 30};
        control.action = std::string(id) + ":";
        window.controls.push_back(control);
    }
}

GdkEvent* EventFor(GtkWidget* widget, GdkEventType type)
{
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->any.send_event = TRUE;
    if (type == GDK_BUTTON_PRESS) event->button.button = 1;
    if (type == GDK_ENTER_NOTIFY) event->crossing.mode = GDK_CROSSING_NORMAL;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    return event;
}

TEST_F(HostilePageGtkTest, AForgottenWindowsWidgetsReachItNoMore)
{
    server.Route("/page", MakeReply(200, "<html><body>Offers</body></html>"));
    // The window lives in storage of the test's, so that another one can take
    // its place, where anything that still holds the old one would reach it.
    alignas(ui::Window) unsigned char storage[sizeof(ui::Window)];
    auto* window = new (storage) ui::Window;
    AddControls(*window);
    auto view = std::make_unique<ui::WebView>(*window, CPromotionDialog::kWebViewId, ui::Rect{0, 0, 400, 300}, "",
                                              CPromotionDialog::kGroupName);
    ActionRecorder recorder;
    std::vector<std::string> sent;
    struct Poke {
        char const* control;
        std::function<void(GtkWidget*)> send;
    };
    const Poke pokes[] = {
        {"press", [](GtkWidget* w) { gtk_button_clicked(GTK_BUTTON(w)); }},
        {"tick", [](GtkWidget* w) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE); }},
        // The toolkit drops the events of a hidden window's widgets that it
        // reads from the display, not those handed to their signals.
        {"logo",
         [](GtkWidget* w) {
             for (auto [type, signal] : {std::pair{GDK_ENTER_NOTIFY, "enter-notify-event"},
                                         std::pair{GDK_BUTTON_PRESS, "button-press-event"}}) {
                 GdkEvent* event = EventFor(w, type);
                 gboolean handled = FALSE;
                 g_signal_emit_by_name(w, signal, event, &handled);
                 gdk_event_free(event);
             }
         }},
    };
    FinishedInSignal delegate([&] {
        std::vector<GtkWidget*> widgets;
        for (Poke const& poke : pokes) {
            auto* widget = GTK_WIDGET(g_toolkit.widget(window, poke.control));
            ASSERT_NE(widget, nullptr);
            widgets.push_back(GTK_WIDGET(g_object_ref(widget)));
        }
        // The window goes while the view's signal runs: its widgets stay
        // until the main loop has done with it. A window with the same
        // controls takes its place.
        view.reset();
        window->~Window();
        window = new (storage) ui::Window;
        AddControls(*window);
        window->SetDelegate(&recorder);
        window->SetVisible(true);
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            pokes[i].send(widgets[i]);
            sent.push_back(pokes[i].control);
            g_object_unref(widgets[i]);
        }
    });
    view->SetFrameLoadDelegate(&delegate);
    view->LoadRequest(server.Url("/page"));
    ASSERT_TRUE(g_toolkit.RunUntil([&] { return delegate.done; }));
    g_toolkit.pump();
    EXPECT_EQ(sent, (std::vector<std::string>{"press", "tick", "logo"}));
    EXPECT_TRUE(recorder.heard.empty()) << recorder.heard.front();
    std::printf("[ forgotten ] events to %zu widgets, %zu reached a window\n", sent.size(), recorder.heard.size());
    view.reset();
    window->SetVisible(false);
    window->~Window();
}

}  // namespace
