/*
 * Drives the life of a page in a window's control. LoadRequest offers the address to the window
 * backend's web engine, which reports back through the Page methods; if it is not taken, the view
 * fetches the page itself and makes the same delegate calls in line. Both ways meet in Commit,
 * which replaces the page's state and empties the script object. Changes to that object flow back
 * to the engine once it hosts the view. Entry points that may run application code open a
 * ReleasePool, so a window closed by that code lives until the call is done.
 */
#include "Platform/ui/WebView.h"

#include <algorithm>
#include <utility>

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/OpenURL.h"
#include "Platform/ui/ReleasePool.h"
#include "Platform/ui/WindowBackend.h"

namespace ui {

namespace {

using ViewKey = std::pair<Window const*, std::string>;

// Lets Find get from a window and control id back to the view; the views are not owned, and their
// destructor takes them out.
std::map<ViewKey, WebView*>& Views()
{
    static std::map<ViewKey, WebView*> views;
    return views;
}

}  // namespace

void WebScriptObject::SetValueForKey(std::shared_ptr<WebScriptable> value, std::string const& key)
{
    // A null value removes the key. The handler runs after the change because it reads the whole
    // map again.
    if (value)
        m_values[key] = std::move(value);
    else
        m_values.erase(key);
    if (m_changed) m_changed();
}

std::shared_ptr<WebScriptable> WebScriptObject::ValueForKey(std::string const& key) const
{
    auto const found = m_values.find(key);
    return found == m_values.end() ? nullptr : found->second;
}

void WebScriptObject::Clear()
{
    m_values.clear();
    if (m_changed) m_changed();
}

WebScriptMethods WebScriptObject::ExposedMethods() const
{
    WebScriptMethods objects;
    for (auto const& [key, value] : m_values) {
        // Creates the entry even if no method is exposed, so the page still learns of the key.
        std::vector<std::string>& names = objects[key];
        for (std::string const& selector : value->Selectors()) {
            if (value->IsSelectorExcludedFromWebScript(selector)) continue;
            std::string const name = value->WebScriptNameForSelector(selector);
            // Two selectors may share a script name; it is listed once, and CallScriptMethod
            // performs the first that matches.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return objects;
}

WebView::WebView(Window& window, std::string controlId, Rect const& frame, std::string frameName,
                 std::string groupName)
    : m_window(window),
      m_controlId(std::move(controlId)),
      m_frameName(std::move(frameName)),
      m_groupName(std::move(groupName))
{
    Control control;
    control.id = m_controlId;
    control.kind = ControlKind::WebView;
    control.frame = frame;
    m_window.controls.push_back(control);
    Views()[{&m_window, m_controlId}] = this;
    m_scriptObject.SetChangeHandler([this] { ScriptObjectChanged(); });
}

WebView::~WebView()
{
    if (m_hosted) Backend().ForgetWebView(m_window, m_controlId);
    auto const found = Views().find({&m_window, m_controlId});
    // A later view with the same window and id takes over the entry, so an older one must not
    // erase it.
    if (found != Views().end() && found->second == this) Views().erase(found);
}

WebView* WebView::Find(Window const& window, std::string const& controlId)
{
    auto const found = Views().find({&window, controlId});
    return found == Views().end() ? nullptr : found->second;
}

// Looked up anew each time, as the window's controls sit in a vector that can move them; null if
// the control is gone.
Control* WebView::OwnControl() const { return m_window.Find(m_controlId); }

WindowBackend& WebView::Backend() const
{
    return m_window.Backend() ? *m_window.Backend() : CurrentWindowBackend();
}

void WebView::LoadRequest(std::string const& url)
{
    // The delegate may close the window, and with it this view.
    ReleasePool pool;
    // A web engine reports the load from its event loop; its page's scripts
    // see the window object from the first page on.
    const long limitMs = http::TimeoutOverrideMs() > 0 ? http::TimeoutOverrideMs() : kTimeoutSeconds * 1000;
    if (cf::IsOpenableWebURL(url) && Backend().LoadWebPage(m_window, m_controlId, url, limitMs, *this)) {
        if (!m_hosted) {
            m_hosted = true;
            // Objects set before the first hosted load were not passed on, as m_hosted was still
            // false, so they are sent now.
            ScriptObjectChanged();
        }
        return;
    }
    if (m_loadDelegate) m_loadDelegate->DidStartProvisionalLoad(*this);
    http::Limits limits;
    limits.totalMs = kTimeoutSeconds * 1000;
    limits.connectMs = kTimeoutSeconds * 1000;
    limits.idleSeconds = kTimeoutSeconds;
    limits.maxBodyBytes = kMaxPageBytes;
    http::Response response = http::Get(url, limits);
    // Only a failed transfer counts as a failure; a 404 answer is committed and finished like any
    // page.
    if (!response.transferred) {
        if (m_loadDelegate) m_loadDelegate->DidFailProvisionalLoad(*this, "The page could not be loaded: " + url);
        return;
    }
    Commit(url, response.status, std::move(response.body));
    if (m_loadDelegate) m_loadDelegate->DidFinishLoad(*this);
}

void WebView::Commit(std::string const& url, long status, std::string source)
{
    m_url = url;
    m_status = status;
    m_source = std::move(source);
    // Cleared before the delegate hears of the commit: objects it sets in DidCommitLoad belong to
    // the new page and would otherwise be wiped.
    m_scriptObject.Clear();
    if (Control* control = OwnControl()) control->title = m_url;
    m_window.Sync();
    // Comes last, when address, status and text already describe the new page.
    if (m_loadDelegate) m_loadDelegate->DidCommitLoad(*this);
}

void WebView::ScriptObjectChanged()
{
    // Sends the full set of keys and names, not just the change.
    if (m_hosted) Backend().SetWebScriptObjects(m_window, m_controlId, m_scriptObject.ExposedMethods());
}

void WebView::PageStarted()
{
    ReleasePool pool;
    if (m_loadDelegate) m_loadDelegate->DidStartProvisionalLoad(*this);
}

void WebView::PageCommitted(std::string const& url, long status)
{
    ReleasePool pool;
    // The engine keeps the page's text, so the source stays empty.
    Commit(url, status, std::string());
}

void WebView::PageFinished()
{
    ReleasePool pool;
    if (m_loadDelegate) m_loadDelegate->DidFinishLoad(*this);
}

void WebView::PageFailed(std::string const& error)
{
    ReleasePool pool;
    if (m_loadDelegate) m_loadDelegate->DidFailProvisionalLoad(*this, error);
}

void WebView::PageCalledScript(std::string const& object, std::string const& method)
{
    CallScriptMethod(object, method);
}

void WebView::PageAskedForNewWindow(std::string const& url, std::string const& frameName)
{
    NewWindowAction(url, frameName);
}

bool WebView::CallScriptMethod(std::string const& object, std::string const& method)
{
    // Declared before target, so the held object is let go first and closed windows are deleted
    // after it.
    ReleasePool pool;
    // Held for the call: the method may replace the value or close the window.
    std::shared_ptr<WebScriptable> const target = m_scriptObject.ValueForKey(object);
    if (!target) return false;
    for (std::string const& selector : target->Selectors()) {
        if (target->IsSelectorExcludedFromWebScript(selector) || target->WebScriptNameForSelector(selector) != method)
            continue;
        target->Perform(selector);
        return true;
    }
    return false;
}

WebPolicyDecisionListener::Decision WebView::NewWindowAction(std::string const& url, std::string const& frameName)
{
    ReleasePool pool;
    WebPolicyDecisionListener listener;
    if (m_policyDelegate) m_policyDelegate->DecidePolicyForNewWindowAction(*this, url, frameName, listener);
    // The delegate must decide before it returns, since the listener ends here; with no delegate
    // or no decision the answer is None.
    return listener.Taken();
}

}  // namespace ui
