// The promotion window: one page of the maker's site in a window of its own,
// shown once the page arrives and gone by itself when the page cannot be
// reached. The window owns its web view and the view's delegates, and is
// deleted when it closes (by its close box or by the page's
// external.OnClose()).
#pragma once

struct OpaqueControlRef;
struct __CFString;
typedef __CFString const* CFStringRef;

class CPromotionDialog {
public:
    // Loads url (nothing happens for null) into a new promotion window.
    void Open(char const* url);
    // Does nothing.
    void LoadURL(OpaqueControlRef* control, CFStringRef url);

    static constexpr char kTitle[] = "Varnookware Promotions";
    static constexpr char kGroupName[] = "Varnookware";
    static constexpr char kWebViewId[] = "webView";
    static constexpr double kWidth = 1010;
    static constexpr double kHeight = 900;
};
