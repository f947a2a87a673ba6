#include "Platform/ui/gtk/GtkWebView.h"

#include "Common/LeakCheck.h"
#include "Platform/ui/gtk/UserKeys.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace gtkweb {

namespace {

// The channel through which the window objects' methods reach us.
const char kHandler[] = "varnookScript";
const char kPageKey[] = "varnook-web-page";

// What one view reports, and to whom.
struct Page {
    ui::WebPageEvents* events = nullptr;
    // Known only to the top frame's own script: messages from other frames
    // (which see the same channel) do not carry it.
    std::string token;
    ui::WebScriptMethods objects;
    long limitMs = 0;
    guint limit = 0;
    // A load of ours was asked for and has not started: what WebKit reports
    // meanwhile ends an older load, not the limit.
    bool requested = false;
    bool committed = false;  // this load's commit was reported
    // Reported at the page's answer, which the web process has not taken
    // into the view yet; then what runs once it has.
    bool awaited = false;
    std::function<void()> whenInView;
    bool failed = false;
    bool committing = false;
    // The user acted in the view and no new window was asked for since.
    bool userActed = false;
    UserKeys keys;

    ~Page()
    {
        if (limit) g_source_remove(limit);
    }
};

Page* PageOf(gpointer view) { return static_cast<Page*>(g_object_get_data(G_OBJECT(view), kPageKey)); }

// Handlers of our views' signals on the stack, and the widgets that wait for
// them all to return before they are destroyed.
int g_handling = 0;
std::vector<GtkWidget*> g_doomed;
guint g_sweep = 0;

gboolean Sweep(gpointer)
{
    g_sweep = 0;
    // Run by a loop nested in a handler: its return schedules another sweep.
    if (g_handling > 0) return G_SOURCE_REMOVE;
    std::vector<GtkWidget*> doomed;
    doomed.swap(g_doomed);
    for (GtkWidget* widget : doomed) {
        gtk_widget_destroy(widget);
        g_object_unref(widget);
    }
    return G_SOURCE_REMOVE;
}

// Held by every handler that may reach the model, which may close the window
// and so let go of the view from there.
class Handling {
public:
    Handling() { ++g_handling; }
    ~Handling()
    {
        // WebKit's emission is not over yet: the main loop destroys them later.
        if (--g_handling == 0 && !g_doomed.empty() && !g_sweep) g_sweep = g_idle_add(Sweep, nullptr);
    }
    Handling(Handling const&) = delete;
    Handling& operator=(Handling const&) = delete;
};

std::string ValidText(char const* text)
{
    if (!text) return std::string();
    gchar* valid = g_utf8_make_valid(text, -1);
    std::string out(valid);
    g_free(valid);
    return out;
}

std::string NewToken()
{
    unsigned char bytes[16] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(g_random_int_range(0, 256));
    }
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// A JavaScript string literal of any text.
std::string Literal(std::string const& text)
{
    std::string const valid = ValidText(text.c_str());
    std::string out = "\"";
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c == 0xe2 && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(valid[i + 2]) & 0xfe) == 0xa8) {
            // Line and paragraph separators end a line in older engines.
            out += (static_cast<unsigned char>(valid[i + 2]) == 0xa8) ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Defines window.<key> for each object, with exactly its methods, each
// posting [token, key, method] to our channel; keys given in gone are
// removed.
std::string ObjectsScript(Page const& page, ui::WebScriptMethods const& gone)
{
    std::string objects = "{";
    for (auto const& [key, methods] : page.objects) {
        if (objects.size() > 1) objects += ",";
        objects += Literal(key) + ":[";
        for (std::size_t i = 0; i < methods.size(); ++i) objects += (i ? "," : "") + Literal(methods[i]);
        objects += "]";
    }
    objects += "}";
    std::string removed = "[";
    for (auto const& entry : gone) removed += (removed.size() > 1 ? "," : "") + Literal(entry.first);
    removed += "]";
    return std::string("(function () {\n"
                       "  var channel = window.webkit && window.webkit.messageHandlers &&\n"
                       "      window.webkit.messageHandlers.") +
           kHandler +
           ";\n"
           "  if (!channel) return;\n"
           "  var send = channel.postMessage.bind(channel);\n"
           "  var token = " +
           Literal(page.token) +
           ";\n"
           "  var objects = " +
           objects +
           ";\n"
           "  " +
           removed +
           ".forEach(function (key) { delete window[key]; });\n"
           "  Object.keys(objects).forEach(function (key) {\n"
           "    var object = {};\n"
           "    objects[key].forEach(function (method) {\n"
           "      object[method] = function () { send([token, key, method]); };\n"
           "    });\n"
           "    window[key] = object;\n"
           "  });\n"
           "})();\n";
}

void StopLimit(Page& page)
{
    if (page.limit) g_source_remove(page.limit);
    page.limit = 0;
}

// The load is over, or its page in the view.
void EndLimit(Page& page)
{
    if (!page.requested) StopLimit(page);
}

// The load ends without its page reaching the view.
void DropAwaited(Page& page)
{
    page.awaited = false;
    page.whenInView = nullptr;
}

gboolean LimitReached(gpointer view)
{
    Handling handling;  // the failure may close the window
    Page* page = PageOf(view);
    if (!page) return G_SOURCE_REMOVE;
    page->limit = 0;
    // A web process that hangs answers nothing, not even the stop: the load
    // fails now, and the view reports nothing more of it.
    ui::WebPageEvents* events = page->events;
    page->events = nullptr;
    DropAwaited(*page);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view));
    if (events) events->PageFailed("The page did not answer in time");
    return G_SOURCE_REMOVE;
}

void StartLimit(gpointer view, Page& page)
{
    StopLimit(page);
    if (page.limitMs > 0) page.limit = g_timeout_add(static_cast<guint>(page.limitMs), LimitReached, view);
}

void Commit(Page& page, std::string const& url, long status)
{
    if (page.committed) return;
    page.committed = true;
    if (!page.events) return;
    // The view's delegate sets up the page's window objects now: they reach
    // the web process before the answer to this decision does, so the page's
    // first script already sees them.
    page.committing = true;
    page.events->PageCommitted(url, status);
    page.committing = false;
}

void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    Handling handling;
    Page* page = PageOf(view);
    if (!page) return;
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        page->requested = false;
        page->committed = false;
        page->failed = false;
        DropAwaited(*page);
        // A load the page began itself is limited from now; one of ours has
        // been since Load.
        if (!page->limit) StartLimit(view, *page);
        if (page->events) page->events->PageStarted();
        break;
    case WEBKIT_LOAD_REDIRECTED:
        StartLimit(view, *page);
        break;
    case WEBKIT_LOAD_COMMITTED: {
        // The web process took the page: it answers from now on.
        EndLimit(*page);
        // A page restored from the history commits without a new answer.
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        Commit(*page, ValidText(webkit_web_view_get_uri(view)),
               response ? static_cast<long>(webkit_uri_response_get_status_code(response)) : 0);
        page->awaited = false;
        if (std::function<void()> inView = std::exchange(page->whenInView, nullptr)) inView();
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        EndLimit(*page);
        if (!page->failed && page->events) page->events->PageFinished();
        break;
    }
}

gboolean LoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer)
{
    Handling handling;
    Page* page = PageOf(view);
    if (!page) return TRUE;
    EndLimit(*page);
    // A load that gave way to a newer one, or to the limit, did not fail here.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return TRUE;
    DropAwaited(*page);
    page->failed = true;
    if (page->events) page->events->PageFailed(ValidText(error ? error->message : "The page could not be loaded"));
    return TRUE;  // no error page of WebKit's own: that would be a page load too
}

// The page is gone; the window closes, from inside this signal.
void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    Handling handling;
    Page* page = PageOf(data);
    if (!page) return;
    EndLimit(*page);
    DropAwaited(*page);
    page->failed = true;
    if (page->events) page->events->PageFailed("The page stopped");
}

bool ShownInView(char const* uri)
{
    char const* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (!scheme) return false;
    for (char const* allowed : {"http", "https", "about", "data", "blob"}) {
        if (std::strcmp(scheme, allowed) == 0) return true;
    }
    return false;
}

bool IsAttachment(WebKitURIResponse* response)
{
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char const* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!disposition) return false;
    while (*disposition == ' ' || *disposition == '\t') ++disposition;
    return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// A request for a new window counts only as the first of a user's action:
// the page's own scripts, and every further request of one click, are
// refused. WebKit tells whether a gesture is behind the request; the view
// tells whether it was used already.
bool TakeUserAction(Page* page, WebKitNavigationAction* action)
{
    if (!page || !page->userActed || !webkit_navigation_action_is_user_gesture(action)) return false;
    page->userActed = false;
    return true;
}

// The user's input in the view, before the page gets it.
gboolean UserInput(GtkWidget* view, GdkEvent* event, gpointer)
{
    Page* page = PageOf(view);
    if (!page) return FALSE;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        page->userActed = true;
        break;
    case GDK_KEY_PRESS:
        if (page->keys.Pressed(event->key)) page->userActed = true;
        break;
    case GDK_KEY_RELEASE:
        page->keys.Released(event->key);
        break;
    case GDK_FOCUS_CHANGE:
        if (!event->focus_change.in) page->keys.LostFocus();
        break;
    default:
        break;
    }
    return FALSE;
}

gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    Handling handling;
    Page* page = PageOf(view);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // Links in the page navigate in the view, to web content only.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (ShownInView(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        const std::string url = ValidText(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        const std::string frame = ValidText(webkit_navigation_action_get_frame_name(action));
        // The view opens no window of its own; the policy delegate decides
        // what becomes of the address.
        webkit_policy_decision_ignore(decision);
        if (TakeUserAction(page, action) && page->events) page->events->PageAskedForNewWindow(url, frame);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
        // What the view cannot show would be saved to disk: refused.
        if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) || IsAttachment(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        g_object_ref(decision);
        if (page && webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
            // Reported as the commit now, so that the page's window objects
            // are there for its first script; the limit runs on till the web
            // process has taken the page.
            page->awaited = !page->committed;
            Commit(*page, ValidText(webkit_uri_response_get_uri(response)),
                   static_cast<long>(webkit_uri_response_get_status_code(response)));
        }
        webkit_policy_decision_use(decision);
        g_object_unref(decision);
        return TRUE;
    }
    }
    return FALSE;
}

// window.open and the like: the policy delegate hears of the address, and
// WebKit gets no window.
GtkWidget* Create(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    Handling handling;
    Page* page = PageOf(view);
    if (TakeUserAction(page, action) && page->events) {
        page->events->PageAskedForNewWindow(
            ValidText(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))),
            ValidText(webkit_navigation_action_get_frame_name(action)));
    }
    return nullptr;
}

// Its items would open windows, save files or inspect the page.
gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE;
}

// WebKit's own print dialog runs a modal loop inside the host's, for any
// page that calls print(): the page prints nothing.
gboolean RefusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// The window reads no files: an <input type=file> gets none.
gboolean RefuseFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
{
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// Whatever the page asks leave for (the pointer, the position, notifications,
// camera and microphone, and any kind WebKit adds) is refused, as full
// screen is: left to WebKit, a click lets a page hold the pointer.
gboolean RefusePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}

void ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view)
{
    Handling handling;
    Page* page = PageOf(view);
    if (!page || !page->events || !result) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_array(value)) return;
    std::string parts[3];
    for (unsigned i = 0; i < 3; ++i) {
        JSCValue* part = jsc_value_object_get_property_at_index(value, i);
        const bool text = part && jsc_value_is_string(part);
        if (text) {
            gchar* s = jsc_value_to_string(part);
            parts[i] = ValidText(s);
            g_free(s);
        }
        if (part) g_object_unref(part);
        if (!text) return;
    }
    if (parts[0] != page->token) return;
    page->events->PageCalledScript(parts[1], parts[2]);
}

void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// One context for every view of ours, apart from any the application has:
// nothing of the pages is kept on disk.
WebKitWebContext* Context()
{
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        g_signal_connect(c, "download-started", G_CALLBACK(RefuseDownload), nullptr);
        return c;
    }();
    return context;
}

void InstallScript(WebKitWebView* view, Page const& page)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_remove_all_scripts(manager);
    if (page.objects.empty()) return;
    WebKitUserScript* script =
        webkit_user_script_new(ObjectsScript(page, {}).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// WebKit's making of a view, with what our code made for it before: WebKit
// keeps a few blocks of every view's making in reference cycles for good,
// however the view is used and destroyed. The check takes what is made
// meanwhile, the view included, for reachable, and so what hangs from it.
GtkWidget* MakeView(WebKitWebContext* context, WebKitSettings* settings, WebKitUserContentManager* manager)
{
    LeakCheckPause webKitOwn;
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                   "user-content-manager", manager, nullptr));
}

}  // namespace

GtkWidget* NewWebView()
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // This WebKit runs no plug-ins or applets at all; off in any case.
    webkit_settings_set_enable_plugins(settings, FALSE);
    webkit_settings_set_enable_java(settings, FALSE);
    // A script may open a window only on the user's click, and then only
    // through the policy delegate.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page stays inside its window: requests for full screen fail.
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    GtkWidget* view = MakeView(Context(), settings, manager);
    g_object_unref(settings);
    g_object_unref(manager);

    auto* page = new Page;
    page->token = NewToken();
    g_object_set_data_full(G_OBJECT(view), kPageKey, page, [](gpointer p) { delete static_cast<Page*>(p); });
    g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(LoadFailed), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(Create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(ContextMenu), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(RefusePrint), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(RefusePermission), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(WebProcessTerminated), view);
    for (char const* input :
         {"button-press-event", "key-press-event", "key-release-event", "touch-event", "focus-out-event"})
        g_signal_connect(view, input, G_CALLBACK(UserInput), nullptr);
    // The manager lives as long as the view.
    const std::string signal = std::string("script-message-received::") + kHandler;
    g_signal_connect_object(manager, signal.c_str(), G_CALLBACK(ScriptMessage), view, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(manager, kHandler);
    return view;
}

void Load(GtkWidget* view, std::string const& url, long limitMs, ui::WebPageEvents* events)
{
    Page* page = PageOf(view);
    if (!page) return;
    page->events = events;
    page->limitMs = limitMs;
    // From the request on: a web process may hang before the load starts.
    page->requested = true;
    DropAwaited(*page);
    StartLimit(view, *page);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
}

void SetScriptObjects(GtkWidget* view, ui::WebScriptMethods const& objects)
{
    Page* page = PageOf(view);
    if (!page || page->objects == objects) return;
    ui::WebScriptMethods gone;
    for (auto const& entry : page->objects) {
        if (!objects.count(entry.first)) gone.insert(entry);
    }
    page->objects = objects;
    InstallScript(WEBKIT_WEB_VIEW(view), *page);
    // While a page commits, its document has not started: the new script is
    // there in time. A page already shown gets the change at once.
    if (!page->committing && webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view))) {
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), ObjectsScript(*page, gone).c_str(), -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void Detach(GtkWidget* view)
{
    Page* page = PageOf(view);
    if (!page) return;
    page->events = nullptr;
    StopLimit(*page);
    DropAwaited(*page);
}

bool AwaitsPage(GtkWidget* view)
{
    Page* page = PageOf(view);
    return page && page->awaited;
}

void WhenPageInView(GtkWidget* view, std::function<void()> inView)
{
    Page* page = PageOf(view);
    if (page && page->awaited) page->whenInView = std::move(inView);
}

bool InSignal() { return g_handling > 0; }

void DestroyWhenSafe(GtkWidget* widget)
{
    if (!InSignal()) {
        gtk_widget_destroy(widget);
        return;
    }
    gtk_widget_hide(widget);
    g_doomed.push_back(GTK_WIDGET(g_object_ref(widget)));
}

namespace {

// A view held while events are handled for one of its asynchronous calls:
// its page may close the window meanwhile, which destroys the view.
class HeldView {
public:
    explicit HeldView(GtkWidget* view) : m_view(GTK_WIDGET(g_object_ref(view)))
    {
        m_handler = g_signal_connect(view, "destroy", G_CALLBACK(Destroyed), &m_gone);
    }
    ~HeldView()
    {
        // Destruction has dropped the widget's handlers.
        if (!m_gone) g_signal_handler_disconnect(m_view, m_handler);
        g_object_unref(m_view);
    }
    HeldView(HeldView const&) = delete;
    HeldView& operator=(HeldView const&) = delete;

    bool Gone() const { return m_gone; }

private:
    static void Destroyed(GtkWidget*, gpointer gone) { *static_cast<bool*>(gone) = true; }

    GtkWidget* m_view;
    gulong m_handler = 0;
    bool m_gone = false;
};

// What an asynchronous call hands back lives with the cancellable given to
// the call: WebKit keeps that with its task until the task is over, called
// back or dropped, so a wait given up leaves nothing behind.
template <class Result>
Result* CarriedBy(GCancellable* cancellable)
{
    auto* result = new Result;
    g_object_set_data_full(G_OBJECT(cancellable), "varnook-result", result,
                           [](gpointer p) { delete static_cast<Result*>(p); });
    return result;
}

// Lets go of a call's cancellable; a call still running reports to nobody.
void Abandon(GCancellable* cancellable)
{
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
}

struct ScriptResult {
    bool done = false;
    bool ran = false;
};

void ScriptRan(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* script = static_cast<ScriptResult*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    script->ran = !error;
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    script->done = true;
}

struct SnapshotResult {
    cairo_surface_t* surface = nullptr;
    bool done = false;

    ~SnapshotResult()
    {
        if (surface) cairo_surface_destroy(surface);
    }
};

void SnapshotTaken(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* snapshot = static_cast<SnapshotResult*>(data);
    snapshot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    snapshot->done = true;
}

}  // namespace

BoundedWait::BoundedWait(int maxMs) : m_source(g_timeout_add(static_cast<guint>(maxMs), Expire, &m_late)) {}

BoundedWait::~BoundedWait()
{
    if (!m_late) g_source_remove(m_source);
}

gboolean BoundedWait::Expire(gpointer late)
{
    *static_cast<bool*>(late) = true;
    return G_SOURCE_REMOVE;
}

bool BoundedWait::RunUntil(std::function<bool()> const& done)
{
    while (!done() && !m_late) g_main_context_iteration(nullptr, TRUE);
    return done();
}

bool RunScript(GtkWidget* view, std::string const& script, int maxMs)
{
    HeldView held(view);
    BoundedWait wait(maxMs);
    if (!wait.RunUntil([&] { return held.Gone() || !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }) ||
        held.Gone())
        return false;  // nothing sent
    // The script stands in for the user's click.
    if (Page* page = PageOf(view)) page->userActed = true;
    GCancellable* cancellable = g_cancellable_new();
    auto* result = CarriedBy<ScriptResult>(cancellable);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, cancellable,
                                        ScriptRan, result);
    wait.RunUntil([&] { return result->done || held.Gone(); });
    const bool ran = result->done && result->ran;
    Abandon(cancellable);
    return ran;
}

cairo_surface_t* Snapshot(GtkWidget* view, int maxMs)
{
    HeldView held(view);
    GCancellable* cancellable = g_cancellable_new();
    auto* result = CarriedBy<SnapshotResult>(cancellable);
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable, SnapshotTaken, result);
    BoundedWait(maxMs).RunUntil([&] { return result->done || held.Gone(); });
    cairo_surface_t* surface = std::exchange(result->surface, nullptr);
    Abandon(cancellable);
    return surface;
}

}  // namespace gtkweb
