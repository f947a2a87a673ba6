// The promotion window and the web-view glue, headless, against a real HTTP
// server on 127.0.0.1; links meant for new windows reach the URL recorder in
// place of the browser.
#include "Services/PromotionDialog.h"
#include "Services/WebViewGlue.h"

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/WindowBackend.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

namespace {

using testsupport::HangingReply;
using testsupport::HttpServer;
using testsupport::MakeReply;

// The headless backend, counting the windows it was asked to show.
class CountingBackend : public ui::HeadlessWindowBackend {
public:
    // Every call is recorded, including one for a window that is already visible, so the list
    // tells how often a window was brought up and not just whether it was.
    void Show(ui::Window& window) override
    {
        shown.push_back(window.title);
        HeadlessWindowBackend::Show(window);
    }
    // Titles in call order, copied at the time of the call, so an entry stays readable after its
    // window is deleted.
    std::vector<std::string> shown;
};

// Each test gets its own backend and server, so window lists, routes and request counts start
// empty.
class PromotionDialogTest : public ::testing::Test {
protected:
    // The backend has to be installed before a test opens anything, since windows reach it through
    // the global pointer set here.
    void SetUp() override
    {
        testsupport::StartRecordingURLs();
        ui::SetWindowBackend(&backend);
        server.Route("/promo", MakeReply(200, "<html><body>Offers</body></html>"));
        server.Route("/missing", MakeReply(404, "<html>gone</html>"));
    }
    void TearDown() override
    {
        // Every promotion window a test opened is closed (and so deleted).
        for (ui::Window* w : backend.OpenWindows()) w->Close();
        // The backend is a member and dies with the fixture right after this, so the global
        // pointer must let go of it first, and only after the windows above were closed through
        // it.
        ui::SetWindowBackend(nullptr);
        // The override is global too. Resetting it here covers tests that shorten it, even when a
        // failed ASSERT leaves the test body early.
        http::SetTimeoutOverrideMs(0);
    }

    // Looks the window up by title among the open ones. Null means no promotion window is open,
    // which is how the tests observe that it closed.
    ui::Window* Promotion() const { return backend.FindOpen(CPromotionDialog::kTitle); }
    // The result of Find is dereferenced unchecked, so the window must still be open and hold the
    // promotion's web view.
    static ui::WebView& ViewOf(ui::Window& w) { return *ui::WebView::Find(w, CPromotionDialog::kWebViewId); }
    // The cast is unchecked and relies on "external" being bound to this type; a null value stays
    // null. The caller gets shared ownership, so the script object can still be examined after its
    // window is gone.
    static std::shared_ptr<VKWebScriptInterfaceV2> External(ui::Window& w)
    {
        return std::static_pointer_cast<VKWebScriptInterfaceV2>(ViewOf(w).WindowScriptObject().ValueForKey("external"));
    }

    CountingBackend backend;
    HttpServer server;
};

TEST_F(PromotionDialogTest, AnArrivedPageShowsItsWindowInFront)
{
    // A 404 with a body counts as an arrived page just as a 200 does: the window shows whatever
    // the server answered.
    for (char const* path : {"/promo", "/missing"}) {
        SCOPED_TRACE(path);
        // Another window is already open, so that being last in the backend's list proves the
        // promotion came to the front.
        ui::Window earlier;
        earlier.title = "earlier";
        earlier.Show(nullptr);
        // Drops the entry made by the earlier window, leaving only the promotion's own calls to be
        // counted.
        backend.shown.clear();

        // The dialog object is a temporary that is gone after this statement, so the window must
        // live on without it.
        CPromotionDialog().Open(server.Url(path).c_str());
        ui::Window* w = Promotion();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->IsVisible());
        EXPECT_EQ(backend.OpenWindows().back(), w);  // key and in front
        // Commit and finish each bring it up.
        EXPECT_EQ(backend.shown, std::vector<std::string>(2, CPromotionDialog::kTitle));
        EXPECT_EQ(w->width, 1010);
        EXPECT_EQ(w->height, 900);
        ASSERT_EQ(w->controls.size(), 1u);
        EXPECT_EQ(w->controls[0].kind, ui::ControlKind::WebView);
        EXPECT_EQ(w->controls[0].frame, (ui::Rect{0, 0, 1010, 900}));
        EXPECT_EQ(w->controls[0].title, server.Url(path));
        ui::WebView& view = ViewOf(*w);
        EXPECT_EQ(view.GroupName(), "Varnookware");
        EXPECT_EQ(view.MainFrameURL(), server.Url(path));
        EXPECT_NE(view.WindowScriptObject().ValueForKey("external"), nullptr);
        // Closed before the next pass, so that the lookup by title can't find this pass's window
        // again.
        w->Close();
        EXPECT_EQ(Promotion(), nullptr);
        earlier.Close();
    }
    // Two paths, two requests: opening a promotion fetches its page once, with no extra request to
    // probe the address.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(PromotionDialogTest, AnUnreachablePageNeverShowsItsWindow)
{
    struct Case {
        char const* label;
        std::string url;
    };
    server.Route("/hang", HangingReply());
    // Eight seconds long, and never idle long enough to be given up for that.
    server.Route("/slow", testsupport::TricklingReply(std::string(16, 's')));
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/promo"},
        {"no answer in time", server.Url("/hang")},
        {"a page at 2 bytes a second", server.Url("/slow")},
        {"not a web address", "file:///etc/hostname"},
    };
    // The slow page needs 16 / 2 = 8 seconds, far beyond these 300 ms, so it fails on total time
    // although data keeps arriving.
    http::SetTimeoutOverrideMs(300);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        CPromotionDialog().Open(c.url.c_str());
        // The list is not cleared between cases, so a window shown even briefly by an earlier case
        // would still be seen here.
        EXPECT_TRUE(backend.shown.empty());
        EXPECT_TRUE(backend.OpenWindows().empty());
    }
    // Null addresses, and a null window for LoadURL, must be tolerated and show nothing.
    CPromotionDialog().Open(nullptr);
    CPromotionDialog().LoadURL(nullptr, nullptr);
    EXPECT_TRUE(backend.shown.empty());
}

TEST_F(PromotionDialogTest, ThePageClosesItsWindowOnce)
{
    CPromotionDialog().Open(server.Url("/promo").c_str());
    ui::Window* w = Promotion();
    ASSERT_NE(w, nullptr);
    auto external = External(*w);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->HostWindow(), w);

    // The page sees exactly one method.
    ui::WebView& view = ViewOf(*w);
    EXPECT_EQ(view.WindowScriptObject().ExposedMethods(), (ui::WebScriptMethods{{"external", {"OnClose"}}}));
    // Method names match exactly: "onclose" differs from the exposed name only in case and is
    // refused like the others.
    for (char const* method : {"hostWindowWillClose:", "onclose", "Perform"})
        EXPECT_FALSE(view.CallScriptMethod("external", method)) << method;
    EXPECT_TRUE(w->IsVisible());

    // The call closes the window before it returns, so w and view dangle from here on; only the
    // shared external may still be used.
    EXPECT_TRUE(view.CallScriptMethod("external", "OnClose"));
    EXPECT_EQ(Promotion(), nullptr);
    // The window went with its view, which held the only other reference.
    EXPECT_EQ(external.use_count(), 1);
    EXPECT_EQ(external->HostWindow(), nullptr);
    external->OnClose();  // the second call finds no window
    EXPECT_EQ(external->HostWindow(), nullptr);
}

TEST_F(PromotionDialogTest, TheCloseBoxReleasesTheWindowAndClearsThePointers)
{
    CPromotionDialog().Open(server.Url("/promo").c_str());
    ui::Window* w = Promotion();
    ASSERT_NE(w, nullptr);
    auto external = External(*w);
    // Closes from the user's side instead of through the script, and must clear the same pointers.
    w->UserClosed();
    EXPECT_EQ(Promotion(), nullptr);
    EXPECT_EQ(external->HostWindow(), nullptr);
    EXPECT_EQ(external.use_count(), 1);
    // A page's late call after the close must do nothing; there is no window left to close.
    external->OnClose();
}

TEST_F(PromotionDialogTest, OnlyWebLinksOpenInTheBrowser)
{
    CPromotionDialog().Open(server.Url("/promo").c_str());
    ui::Window* w = Promotion();
    ASSERT_NE(w, nullptr);
    struct Case {
        char const* url;
        bool opened;
    };
    // The scheme is compared without regard to case, so "HTTP:" passes, while a web address
    // containing a space is refused.
    const Case cases[] = {{"https://www.example.com/offer", true},
                          {"HTTP://www.example.com/other", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"mailto:someone@example.com", false},
                          {"smb://host/share", false},
                          {"https://www.example.com/a b", false},
                          {"", false}};
    std::vector<std::string> expected;
    for (Case const& c : cases) {
        // The listener gets no decision: the view opens no window itself.
        EXPECT_EQ(ViewOf(*w).NewWindowAction(c.url, "_blank"), ui::WebPolicyDecisionListener::Decision::None)
            << c.url;
        if (c.opened) expected.push_back(c.url);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testsupport::OpenedURLs(), expected);
    // The window keeps its page.
    EXPECT_EQ(Promotion(), w);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(ViewOf(*w).MainFrameURL(), server.Url("/promo"));
    // Still just the first page load: none of the links was fetched by the view itself.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(PromotionDialogTest, TheLoadHandlerActsOnlyWhileItHasAWindow)
{
    // Without a host window every event is ignored.
    ui::Window window;
    ui::WebView view(window, "web", ui::Rect{0, 0, 10, 10}, "", "");
    VKWebLoadProgressHandlerV3 none(nullptr);
    view.SetFrameLoadDelegate(&none);
    view.LoadRequest(server.Url("/promo"));
    // The load succeeded, yet without a host window the handler neither binds the script object
    // nor shows anything.
    EXPECT_EQ(view.WindowScriptObject().ValueForKey("external"), nullptr);
    EXPECT_FALSE(window.IsVisible());

    // A window that closed on its own is forgotten: a later failure closes nothing.
    VKWebLoadProgressHandlerV3 handler(&window);
    view.SetFrameLoadDelegate(&handler);
    view.LoadRequest(server.Url("/promo"));
    EXPECT_TRUE(window.IsVisible());
    window.Close();
    EXPECT_EQ(handler.HostWindow(), nullptr);
    // Shown again so that a stale pointer in the handler would be noticed: the failure below would
    // then close a visible window.
    window.Show(nullptr);
    handler.DidFailProvisionalLoad(view, "gone");
    EXPECT_TRUE(window.IsVisible());
    // The window is a local, so it is closed before it goes out of scope.
    window.Close();
}

// Runs without the fixture, so it has its own server and must undo the timeout override itself.
TEST(WebConnectionCheckerTest, AnyAnswerCountsAndNoAnswerDoesNot)
{
    HttpServer server;
    server.Route("/ok", MakeReply(200, "fine"));
    server.Route("/missing", MakeReply(404, "gone"));
    server.Route("/hang", HangingReply());
    server.Route("/endless", testsupport::EndlessReply());
    // The same kind of reply that keeps a promotion window from showing counts as reached here,
    // because the checker doesn't wait for the body.
    server.Route("/slow", testsupport::TricklingReply(std::string(16, 's')));
    // Redirects are followed and the target decides: one leads to a page that answers, the other
    // to an address that isn't on the web.
    server.Redirect("/moved", "/ok");
    server.Redirect("/to-file", "file:///etc/hostname");
    struct Case {
        char const* label;
        std::string address;
        bool reached;
    };
    // The answer's headers are enough, however long its body.
    const Case cases[] = {
        {"200", server.Url("/ok"), true},
        {"404", server.Url("/missing"), true},
        {"a redirect", server.Url("/moved"), true},
        {"a redirect to a file", server.Url("/to-file"), false},
        {"connection refused", "http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/", false},
        {"no answer in time", server.Url("/hang"), false},
        {"not a web address", "file:///etc/hostname", false},
        {"empty", "", false},
        // Last: the server goes on sending until it sees the client gone.
        {"an endless answer", server.Url("/endless"), true},
        {"an answer at 2 bytes a second", server.Url("/slow"), true},
    };
    // Stands in for the 10 seconds.
    http::SetTimeoutOverrideMs(300);
    // A new checker for each address, so no result can carry over from the case before.
    for (Case const& c : cases) EXPECT_EQ(VKWebConnectionChecker().check(c.address.c_str()), c.reached) << c.label;
    http::SetTimeoutOverrideMs(0);
}

}  // namespace
