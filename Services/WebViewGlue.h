// The kit for showing web pages in a window of the engine's own: the script
// object through which a page closes its window, the load delegate that
// shows the window once the page arrives and closes it when the page cannot
// be loaded, the policy delegate that sends links meant for new windows to
// the default browser, and a connectivity check.
//
// The script object and the load delegate keep a plain pointer to the host
// window; the window's will-close notification clears it. Everything runs on
// the thread that runs the windows.
#pragma once

#include <string>
#include <vector>

#include "Common/VKString.h"
#include "Platform/ui/WebView.h"

// The page's window.external: exactly one method, OnClose.
class VKWebScriptInterfaceV2 : public ui::WebScriptable {
public:
    explicit VKWebScriptInterfaceV2(ui::Window* hostWindow);
    ~VKWebScriptInterfaceV2() override;
    VKWebScriptInterfaceV2(VKWebScriptInterfaceV2 const&) = delete;
    VKWebScriptInterfaceV2& operator=(VKWebScriptInterfaceV2 const&) = delete;

    static std::string webScriptNameForSelector(std::string const& selector);
    static bool isSelectorExcludedFromWebScript(std::string const& selector);

    // Closes the host window once; later calls find no window.
    void OnClose();
    void hostWindowWillClose(ui::Window& window);
    ui::Window* HostWindow() const { return m_hostWindow; }

    std::vector<std::string> Selectors() const override;
    std::string WebScriptNameForSelector(std::string const& selector) const override
    {
        return webScriptNameForSelector(selector);
    }
    bool IsSelectorExcludedFromWebScript(std::string const& selector) const override
    {
        return isSelectorExcludedFromWebScript(selector);
    }
    void Perform(std::string const& selector) override;

private:
    ui::Window* m_hostWindow;
};

// The web view's frame-load delegate.
class VKWebLoadProgressHandlerV3 : public ui::WebFrameLoadDelegate {
public:
    explicit VKWebLoadProgressHandlerV3(ui::Window* hostWindow);
    ~VKWebLoadProgressHandlerV3() override;
    VKWebLoadProgressHandlerV3(VKWebLoadProgressHandlerV3 const&) = delete;
    VKWebLoadProgressHandlerV3& operator=(VKWebLoadProgressHandlerV3 const&) = delete;

    void hostWindowWillClose(ui::Window& window);
    ui::Window* HostWindow() const { return m_hostWindow; }

    // Installs "external" for the page and brings the window up.
    void DidCommitLoad(ui::WebView& view) override;
    void DidFinishLoad(ui::WebView& view) override;
    // Closes the window and forgets it.
    void DidFailProvisionalLoad(ui::WebView& view, std::string const& error) override;

private:
    ui::Window* m_hostWindow;
};

// The web view's policy delegate: a link meant for a new window opens in the
// default browser when it is a web address (http or https), and is dropped
// otherwise; the view opens no window of its own either way.
class VKWebUIHandler : public ui::WebPolicyDelegate {
public:
    void DecidePolicyForNewWindowAction(ui::WebView& view, std::string const& url, std::string const& frameName,
                                        ui::WebPolicyDecisionListener& listener) override;
};

class VKWebConnectionChecker {
public:
    // A GET of the address that waits at most 10 seconds: true when an answer
    // came, whatever the HTTP status. The answer's body is not read.
    bool check(VKString const& address) const;

    static constexpr double kTimeoutSeconds = 10.0;
};
