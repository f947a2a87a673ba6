// A web view: a control of a window that loads one page through the HTTP
// client and tells its frame-load delegate how the load went, a window
// script object through which the page's scripts reach objects of the
// application, and a policy delegate asked about links that would open a new
// window.
//
// Loading is synchronous: LoadRequest returns once the page has arrived (or
// failed) and the delegate has heard of it, on the calling thread. Any
// answer of the server commits the page, an error page too; only a transport
// failure is a provisional load failure, and the page is then never
// committed. A backend that draws no web pages (WindowBackend::DrawsWebPages)
// hands a committed page to the default browser and shows its address.
//
// No script engine runs here. What a page's script would do comes in through
// the page-side calls below (a toolkit's bridge, or a test standing in for
// the page).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/Window.h"

namespace ui {

class WebView;

// An object that scripts may reach. The page sees the methods (selectors)
// that are not excluded, under their script names.
class WebScriptable {
public:
    virtual ~WebScriptable() {}
    virtual std::vector<std::string> Selectors() const = 0;
    virtual std::string WebScriptNameForSelector(std::string const& selector) const = 0;
    virtual bool IsSelectorExcludedFromWebScript(std::string const& selector) const = 0;
    virtual void Perform(std::string const& selector) = 0;
};

// The page's "window" object as the application sees it: named values that
// scripts read as window.<key>. It holds the values as long as the view.
class WebScriptObject {
public:
    void SetValueForKey(std::shared_ptr<WebScriptable> value, std::string const& key);
    std::shared_ptr<WebScriptable> ValueForKey(std::string const& key) const;
    // A new page starts with an empty window object.
    void Clear() { m_values.clear(); }

private:
    std::map<std::string, std::shared_ptr<WebScriptable>> m_values;
};

class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() {}
    // The first answer arrived: the page replaces what the view showed.
    virtual void DidCommitLoad(WebView& view) {}
    virtual void DidFinishLoad(WebView& view) {}
    // The page could not be fetched; nothing was committed.
    virtual void DidFailProvisionalLoad(WebView& view, std::string const& error) {}
};

// What a policy delegate decided; a delegate may decide nothing.
class WebPolicyDecisionListener {
public:
    enum class Decision { None, Use, Ignore };
    void Use() { m_decision = Decision::Use; }
    void Ignore() { m_decision = Decision::Ignore; }
    Decision Taken() const { return m_decision; }

private:
    Decision m_decision = Decision::None;
};

class WebPolicyDelegate {
public:
    virtual ~WebPolicyDelegate() {}
    // A link or script of the page asked for url in a new window.
    virtual void DecidePolicyForNewWindowAction(WebView& view, std::string const& url,
                                                std::string const& frameName,
                                                WebPolicyDecisionListener& listener) = 0;
};

class WebView {
public:
    // Adds a web view control with the id and frame to the window. The view
    // must not outlive the window (keep it with Window::KeepAlive).
    WebView(Window& window, std::string controlId, Rect const& frame, std::string frameName,
            std::string groupName);
    ~WebView();
    WebView(WebView const&) = delete;
    WebView& operator=(WebView const&) = delete;

    // The view of the window's control, or null.
    static WebView* Find(Window const& window, std::string const& controlId);

    // Not owned; null for none.
    void SetFrameLoadDelegate(WebFrameLoadDelegate* delegate) { m_loadDelegate = delegate; }
    void SetPolicyDelegate(WebPolicyDelegate* delegate) { m_policyDelegate = delegate; }

    // Loads url into the main frame (http and https only).
    void LoadRequest(std::string const& url);

    WebScriptObject& WindowScriptObject() { return m_scriptObject; }
    Window& HostWindow() const { return m_window; }
    std::string const& GroupName() const { return m_groupName; }
    std::string const& FrameName() const { return m_frameName; }
    // The committed page: its address, HTTP status and text ("" and 0 before).
    std::string const& MainFrameURL() const { return m_url; }
    long MainFrameStatus() const { return m_status; }
    std::string const& MainFrameSource() const { return m_source; }

    // Page side. A script calls window.<object>.<method>(): true when that
    // reached a method the object exposes.
    bool CallScriptMethod(std::string const& object, std::string const& method);
    // A link asks for url in a new window: the policy delegate decides, and
    // the view never opens a window of its own. Answers the decision.
    WebPolicyDecisionListener::Decision NewWindowAction(std::string const& url, std::string const& frameName);

    // The caps of a page load: connecting and stalled data give up after
    // 10 seconds; pages above 16 MiB fail.
    static constexpr long kTimeoutSeconds = 10;
    static constexpr std::size_t kMaxPageBytes = 16u << 20;

private:
    Control* OwnControl() const;

    Window& m_window;
    std::string m_controlId;
    std::string m_frameName;
    std::string m_groupName;
    WebFrameLoadDelegate* m_loadDelegate = nullptr;
    WebPolicyDelegate* m_policyDelegate = nullptr;
    WebScriptObject m_scriptObject;
    std::string m_url;
    long m_status = 0;
    std::string m_source;
};

}  // namespace ui
