// A web view: a control of a window that shows one page, tells its
// frame-load delegate how the load went, lets the page's scripts reach
// objects of the application through the window script object, and asks a
// policy delegate about links that would open a new window.
//
// Where the window backend has a web engine (WindowBackend::LoadWebPage),
// the engine loads and draws the page and runs its scripts; LoadRequest then
// returns at once and the delegates hear of the page from the backend's
// event loop. Otherwise the view fetches the page itself through the HTTP
// client, synchronously: LoadRequest returns once the page has arrived (or
// failed) and the delegate has heard of it. Either way any answer of the
// server commits the page, an error page too; a failure before the page
// commits, or of the committed page, is reported as a failed load.
//
// Without a web engine no script runs: what a page's script would do comes
// in through the page-side calls below (a test standing in for the page).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/Window.h"
#include "Platform/ui/WindowBackend.h"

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
    void Clear();
    // The keys with the script names of their values' exposed methods.
    WebScriptMethods ExposedMethods() const;
    // Called after every change (the view passes it on to the page).
    void SetChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    std::map<std::string, std::shared_ptr<WebScriptable>> m_values;
    std::function<void()> m_changed;
};

class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() {}
    // A load began; the view still shows what it showed.
    virtual void DidStartProvisionalLoad(WebView& view) {}
    // The first answer arrived: the page replaces what the view showed.
    virtual void DidCommitLoad(WebView& view) {}
    virtual void DidFinishLoad(WebView& view) {}
    // The page could not be loaded: nothing was committed, or the committed
    // page broke off.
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

class WebView : private WebPageEvents {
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

    // Loads url into the main frame (http and https only; any other address
    // fails at once).
    void LoadRequest(std::string const& url);

    WebScriptObject& WindowScriptObject() { return m_scriptObject; }
    Window& HostWindow() const { return m_window; }
    std::string const& GroupName() const { return m_groupName; }
    std::string const& FrameName() const { return m_frameName; }
    // The committed page: its address, HTTP status and text ("" and 0 before;
    // the text only of a page the view fetched itself).
    std::string const& MainFrameURL() const { return m_url; }
    long MainFrameStatus() const { return m_status; }
    std::string const& MainFrameSource() const { return m_source; }

    // Page side. A script calls window.<object>.<method>(): true when that
    // reached a method the object exposes.
    bool CallScriptMethod(std::string const& object, std::string const& method);
    // A link asks for url in a new window: the policy delegate decides, and
    // the view never opens a window of its own. Answers the decision.
    WebPolicyDecisionListener::Decision NewWindowAction(std::string const& url, std::string const& frameName);

    // The caps of a page load: the page must arrive within 10 seconds (with
    // a web engine: answer within them); pages above 16 MiB fail (fetched by
    // the view itself).
    static constexpr long kTimeoutSeconds = 10;
    static constexpr std::size_t kMaxPageBytes = 16u << 20;

private:
    Control* OwnControl() const;
    WindowBackend& Backend() const;
    void Commit(std::string const& url, long status, std::string source);
    void ScriptObjectChanged();

    // What the backend's web engine reports of the page.
    void PageStarted() override;
    void PageCommitted(std::string const& url, long status) override;
    void PageFinished() override;
    void PageFailed(std::string const& error) override;
    void PageCalledScript(std::string const& object, std::string const& method) override;
    void PageAskedForNewWindow(std::string const& url, std::string const& frameName) override;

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
    // The backend's web engine shows the page.
    bool m_hosted = false;
};

}  // namespace ui
