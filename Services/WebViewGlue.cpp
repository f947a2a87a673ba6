/*
 * Connects a web page with the window that hosts it. When a page's load commits, the load delegate
 * installs a script object as "external" and brings the window forward; the page can then close
 * the window through OnClose. Both objects watch the window's will-close notification, so a close
 * from either side, or by the user, clears their plain pointers before they can dangle.
 */
#include "Services/WebViewGlue.h"

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/OpenURL.h"

namespace {

const char kOnClose[] = "OnClose";

}  // namespace

VKWebScriptInterfaceV2::VKWebScriptInterfaceV2(ui::Window* hostWindow) : m_hostWindow(hostWindow)
{
    if (m_hostWindow)
        m_hostWindow->AddWillCloseObserver(this, [this](ui::Window& window) { hostWindowWillClose(window); });
}

VKWebScriptInterfaceV2::~VKWebScriptInterfaceV2()
{
    // The observer's lambda holds this, so it must not outlive the object.
    if (m_hostWindow) m_hostWindow->RemoveWillCloseObserver(this);
}

// One name serves for every selector, because isSelectorExcludedFromWebScript hides the others
// from the page.
std::string VKWebScriptInterfaceV2::webScriptNameForSelector(std::string const&) { return kOnClose; }

bool VKWebScriptInterfaceV2::isSelectorExcludedFromWebScript(std::string const& selector)
{
    return selector != kOnClose;
}

std::vector<std::string> VKWebScriptInterfaceV2::Selectors() const { return {kOnClose, "hostWindowWillClose:"}; }

void VKWebScriptInterfaceV2::Perform(std::string const& selector)
{
    if (selector == kOnClose) OnClose();
}

void VKWebScriptInterfaceV2::OnClose()
{
    ui::Window* window = m_hostWindow;
    if (!window) return;
    window->Close();  // the will-close notification forgets it
    // Close has normally cleared the member already through hostWindowWillClose, which is why the
    // call goes through a local copy.
    m_hostWindow = nullptr;
}

void VKWebScriptInterfaceV2::hostWindowWillClose(ui::Window& window)
{
    if (&window != m_hostWindow) return;
    // Removed here because the destructor skips the removal once the pointer is null.
    window.RemoveWillCloseObserver(this);
    m_hostWindow = nullptr;
}

VKWebLoadProgressHandlerV3::VKWebLoadProgressHandlerV3(ui::Window* hostWindow) : m_hostWindow(hostWindow)
{
    if (m_hostWindow)
        m_hostWindow->AddWillCloseObserver(this, [this](ui::Window& window) { hostWindowWillClose(window); });
}

VKWebLoadProgressHandlerV3::~VKWebLoadProgressHandlerV3()
{
    if (m_hostWindow) m_hostWindow->RemoveWillCloseObserver(this);
}

void VKWebLoadProgressHandlerV3::hostWindowWillClose(ui::Window& window)
{
    if (&window != m_hostWindow) return;
    window.RemoveWillCloseObserver(this);
    m_hostWindow = nullptr;
}

void VKWebLoadProgressHandlerV3::DidCommitLoad(ui::WebView& view)
{
    // The user may have closed the window while the page was still loading.
    if (!m_hostWindow) return;
    // The view's window object keeps it for as long as the page.
    view.WindowScriptObject().SetValueForKey(std::make_shared<VKWebScriptInterfaceV2>(m_hostWindow), "external");
    m_hostWindow->MakeKeyAndOrderFront();
}

void VKWebLoadProgressHandlerV3::DidFinishLoad(ui::WebView&)
{
    if (m_hostWindow) m_hostWindow->MakeKeyAndOrderFront();
}

void VKWebLoadProgressHandlerV3::DidFailProvisionalLoad(ui::WebView&, std::string const&)
{
    ui::Window* window = m_hostWindow;
    if (!window) return;
    // A page that failed this early has nothing to show, so the window goes too.
    window->Close();
    m_hostWindow = nullptr;
}

void VKWebUIHandler::DecidePolicyForNewWindowAction(ui::WebView&, std::string const& url, std::string const&,
                                                    ui::WebPolicyDecisionListener&)
{
    // The page is remote content: it may send the user to web pages, not make
    // the desktop open files or run other handlers.
    if (cf::IsOpenableWebURL(url)) cf::OpenURL(url);
}

bool VKWebConnectionChecker::check(VKString const& address) const
{
    http::Limits limits;
    limits.totalMs = static_cast<long>(kTimeoutSeconds * 1000.0);
    // An answer's headers show the server was reached; its body is not read.
    limits.body = http::Body::Headers;
    // transferred alone decides, so an error status such as 404 still counts as connected.
    return http::Get(std::string(address.ConstData(), address.Size()), limits).transferred;
}
