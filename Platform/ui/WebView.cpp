#include "Platform/ui/WebView.h"

#include <utility>

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/OpenURL.h"
#include "Platform/ui/ReleasePool.h"
#include "Platform/ui/WindowBackend.h"

namespace ui {

namespace {

using ViewKey = std::pair<Window const*, std::string>;

std::map<ViewKey, WebView*>& Views()
{
    static std::map<ViewKey, WebView*> views;
    return views;
}

}  // namespace

void WebScriptObject::SetValueForKey(std::shared_ptr<WebScriptable> value, std::string const& key)
{
    if (value)
        m_values[key] = std::move(value);
    else
        m_values.erase(key);
}

std::shared_ptr<WebScriptable> WebScriptObject::ValueForKey(std::string const& key) const
{
    auto const found = m_values.find(key);
    return found == m_values.end() ? nullptr : found->second;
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
}

WebView::~WebView()
{
    auto const found = Views().find({&m_window, m_controlId});
    if (found != Views().end() && found->second == this) Views().erase(found);
}

WebView* WebView::Find(Window const& window, std::string const& controlId)
{
    auto const found = Views().find({&window, controlId});
    return found == Views().end() ? nullptr : found->second;
}

Control* WebView::OwnControl() const { return m_window.Find(m_controlId); }

void WebView::LoadRequest(std::string const& url)
{
    // The delegate may close the window, and with it this view.
    ReleasePool pool;
    http::Limits limits;
    limits.connectMs = kTimeoutSeconds * 1000;
    limits.idleSeconds = kTimeoutSeconds;
    limits.maxBodyBytes = kMaxPageBytes;
    http::Response response = http::Get(url, limits);
    if (!response.transferred) {
        if (m_loadDelegate) m_loadDelegate->DidFailProvisionalLoad(*this, "The page could not be loaded: " + url);
        return;
    }
    m_url = url;
    m_status = response.status;
    m_source = std::move(response.body);
    m_scriptObject.Clear();
    if (Control* control = OwnControl()) control->title = m_url;
    m_window.Sync();
    if (m_loadDelegate) m_loadDelegate->DidCommitLoad(*this);
    WindowBackend& backend = m_window.Backend() ? *m_window.Backend() : CurrentWindowBackend();
    // Only a page the user can see is handed on.
    if (!backend.HostsWebPages() && m_window.IsVisible()) cf::OpenURL(m_url);
    if (m_loadDelegate) m_loadDelegate->DidFinishLoad(*this);
}

bool WebView::CallScriptMethod(std::string const& object, std::string const& method)
{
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
    return listener.Taken();
}

}  // namespace ui
