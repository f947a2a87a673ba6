#include "Services/PromotionDialog.h"

#include <memory>

#include "Platform/ui/ReleasePool.h"
#include "Services/WebViewGlue.h"

void CPromotionDialog::Open(char const* url)
{
    // A window without a page could never be shown or closed.
    if (!url) return;
    ui::ReleasePool pool;
    auto* window = new ui::Window;
    window->title = kTitle;
    window->width = kWidth;
    window->height = kHeight;
    window->releasedWhenClosed = true;

    auto view = std::make_shared<ui::WebView>(*window, kWebViewId, ui::Rect{0, 0, kWidth, kHeight}, "", kGroupName);
    auto policy = std::make_shared<VKWebUIHandler>();
    auto progress = std::make_shared<VKWebLoadProgressHandlerV3>(window);
    view->SetPolicyDelegate(policy.get());
    view->SetFrameLoadDelegate(progress.get());
    // The view goes first when the window does, before the delegates it calls.
    window->KeepAlive(policy);
    window->KeepAlive(progress);
    window->KeepAlive(view);

    // Hidden until the page commits; a failed load closes, and so deletes, it.
    view->LoadRequest(url);
}

void CPromotionDialog::LoadURL(OpaqueControlRef*, CFStringRef) {}
