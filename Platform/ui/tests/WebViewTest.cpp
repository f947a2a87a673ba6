// The web view against a real HTTP server on 127.0.0.1, and the window
// lifetime it relies on: windows released when closed, release pools and
// will-close observers.
#include "Platform/ui/ReleasePool.h"
#include "Platform/ui/WebView.h"
#include "Platform/ui/WindowBackend.h"

#include "Common/Web/HttpRequest.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

namespace {

using testsupport::HangingReply;
using testsupport::HttpServer;
using testsupport::MakeReply;

// Writes down what the view tells it, and what the window showed then.
class LoadRecorder : public ui::WebFrameLoadDelegate {
public:
    void DidStartProvisionalLoad(ui::WebView&) override { events += "start "; }
    // The address is read during the call, so the log also proves that the view has already
    // switched to the new page when it reports the commit.
    void DidCommitLoad(ui::WebView& view) override { events += "commit(" + view.MainFrameURL() + ") "; }
    void DidFinishLoad(ui::WebView&) override { events += "finish "; }
    void DidFailProvisionalLoad(ui::WebView& view, std::string const&) override
    {
        // On a failed load the address is still empty at this point, which gives "fail()". The
        // error text is left out of the log.
        events += "fail(" + view.MainFrameURL() + ") ";
    }
    std::string events;
};

// Notes each question as "url|frame" and answers only when told to ignore. Otherwise the listener
// is left untouched, which the view reports as no decision.
class Decider : public ui::WebPolicyDelegate {
public:
    void DecidePolicyForNewWindowAction(ui::WebView&, std::string const& url, std::string const& frameName,
                                        ui::WebPolicyDecisionListener& listener) override
    {
        asked.push_back(url + "|" + frameName);
        if (ignore) listener.Ignore();
    }
    bool ignore = false;
    std::vector<std::string> asked;
};

class WebViewTest : public ::testing::Test {
protected:
    // The timeout override holds for the whole process; 0 takes it away again so later tests get
    // the normal limit.
    void TearDown() override { http::SetTimeoutOverrideMs(0); }
    HttpServer server;
};

TEST_F(WebViewTest, AnyAnswerCommitsThePageAndOnlyTransportFailuresFail)
{
    struct Case {
        char const* label;
        std::string url;
        std::string events;
        long status;
        std::string source;
    };
    server.Route("/page", MakeReply(200, "<html>hello</html>"));
    server.Route("/missing", MakeReply(404, "<html>gone</html>"));
    server.Route("/hang", HangingReply());
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/page";
    const Case cases[] = {
        {"a page", server.Url("/page"), "start commit(" + server.Url("/page") + ") finish ", 200,
         "<html>hello</html>"},
        {"an error page", server.Url("/missing"), "start commit(" + server.Url("/missing") + ") finish ", 404,
         "<html>gone</html>"},
        {"connection refused", refused, "start fail() ", 0, ""},
        {"no answer in time", server.Url("/hang"), "start fail() ", 0, ""},
        {"a local file", "file:///etc/hostname", "start fail() ", 0, ""},
        {"no address", "", "start fail() ", 0, ""},
    };
    // Bounds the "/hang" case, whose server accepts the request but gives no reply. Without it
    // that case would wait for the normal timeout.
    http::SetTimeoutOverrideMs(300);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh window and view for each case, so an empty source or a zero status can't be left
        // over from the page before. The window comes first because it has to outlive the view
        // built on it.
        ui::Window window;
        ui::WebView view(window, "web", ui::Rect{0, 0, 40, 30}, "", "Group");
        LoadRecorder recorder;
        view.SetFrameLoadDelegate(&recorder);
        // The load is over when this returns: the events are compared on the next line without
        // running any loop.
        view.LoadRequest(c.url);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(view.MainFrameStatus(), c.status);
        EXPECT_EQ(view.MainFrameSource(), c.source);
        // The view puts a control of its own into the window, under the name and frame it was
        // given.
        ui::Control const* control = window.Find("web");
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind, ui::ControlKind::WebView);
        EXPECT_EQ(control->frame, (ui::Rect{0, 0, 40, 30}));
        // The control's title takes the address of a page that committed, a 404 included. Status 0
        // means that no HTTP answer came, and then the title stays empty.
        EXPECT_EQ(control->title, c.status ? c.url : std::string());
        EXPECT_EQ(ui::WebView::Find(window, "web"), &view);
        EXPECT_FALSE(window.IsVisible());  // showing it is the delegate's business
    }
}

// A scriptable with one method exposed as "close" and one kept from scripts.
class Scriptable : public ui::WebScriptable {
public:
    std::vector<std::string> Selectors() const override { return {"closeWindow", "secret"}; }
    std::string WebScriptNameForSelector(std::string const& selector) const override
    {
        // Only "closeWindow" is renamed. "secret" keeps its own name, so it is the exclusion
        // below, and not a missing name, that keeps scripts away from it.
        return selector == "closeWindow" ? "close" : selector;
    }
    bool IsSelectorExcludedFromWebScript(std::string const& selector) const override { return selector == "secret"; }
    void Perform(std::string const& selector) override { performed.push_back(selector); }
    std::vector<std::string> performed;
};

TEST_F(WebViewTest, ScriptsReachOnlyExposedMethodsOfTheCurrentPage)
{
    server.Route("/page", MakeReply(200, "page"));
    ui::Window window;
    ui::WebView view(window, "web", ui::Rect{0, 0, 10, 10}, "", "");
    auto object = std::make_shared<Scriptable>();
    view.WindowScriptObject().SetValueForKey(object, "app");
    struct Case {
        char const* object;
        char const* method;
        bool reached;
    };
    // Names must match exactly, case included. Once a selector is renamed, its own name no longer
    // works: "close" gets through, "closeWindow" doesn't. An unknown object or empty names are
    // refused without an error.
    const Case cases[] = {{"app", "close", true},       {"app", "closeWindow", false}, {"app", "secret", false},
                          {"app", "Close", false},      {"other", "close", false},     {"", "", false}};
    for (Case const& c : cases) EXPECT_EQ(view.CallScriptMethod(c.object, c.method), c.reached) << c.method;
    // Of all the calls only one arrived, and it arrived under the selector's name, not the name
    // the script used.
    EXPECT_EQ(object->performed, std::vector<std::string>{"closeWindow"});
    // What a web engine gives the page: each object with its exposed names.
    EXPECT_EQ(view.WindowScriptObject().ExposedMethods(), (ui::WebScriptMethods{{"app", {"close"}}}));

    // A new page starts with an empty window object.
    view.LoadRequest(server.Url("/page"));
    EXPECT_FALSE(view.CallScriptMethod("app", "close"));
    // The test's own pointer is the last one left, so the view gave up its share when the page
    // changed. A view that kept it would hold the object alive past its page.
    EXPECT_EQ(object.use_count(), 1);
}

TEST_F(WebViewTest, NewWindowActionsGoToThePolicyDelegateAndLeaveThePage)
{
    server.Route("/page", MakeReply(200, "page"));
    ui::Window window;
    ui::WebView view(window, "web", ui::Rect{0, 0, 10, 10}, "", "");
    view.LoadRequest(server.Url("/page"));
    using Decision = ui::WebPolicyDecisionListener::Decision;
    // This call is made before the delegate is set, so it is missing from the list of questions
    // checked below.
    EXPECT_EQ(view.NewWindowAction("https://example.com/", "_blank"), Decision::None);  // no delegate
    Decider decider;
    view.SetPolicyDelegate(&decider);
    // The delegate is asked here but doesn't answer, which gives the same result as having no
    // delegate.
    EXPECT_EQ(view.NewWindowAction("https://example.com/a", "_blank"), Decision::None);
    decider.ignore = true;
    EXPECT_EQ(view.NewWindowAction("file:///etc/passwd", "x"), Decision::Ignore);
    EXPECT_EQ(decider.asked, (std::vector<std::string>{"https://example.com/a|_blank", "file:///etc/passwd|x"}));
    // Whatever was decided, the action never loads the new address into this view: the page stays,
    // and the server has seen just the first load.
    EXPECT_EQ(view.MainFrameURL(), server.Url("/page"));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Sets *gone when the window's kept object is destroyed.
std::shared_ptr<void> Sentinel(bool* gone)
{
    // The deleter runs when the last reference goes, so the flag tells when the window let go of
    // its objects. A shared_ptr<void> has forgotten the type, hence the cast back before the
    // delete. The flag must outlive the window.
    return std::shared_ptr<void>(new int(0), [gone](void* p) {
        delete static_cast<int*>(p);
        *gone = true;
    });
}

TEST(WindowReleaseTest, AWindowReleasedWhenClosedGoesWhenTheOutermostPoolEnds)
{
    struct Case {
        char const* label;
        bool shown;
        int pools;  // open around the close
    };
    const Case cases[] = {{"shown, no pool", true, 0},
                          {"never shown, no pool", false, 0},
                          {"shown, one pool", true, 1},
                          {"shown, nested pools", true, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        bool gone = false;
        int heard = 0;
        // Made with new and never deleted here: with releasedWhenClosed set, closing the window is
        // what frees it. From then on the pointer may be compared but not followed.
        auto* window = new ui::Window;
        window->releasedWhenClosed = true;
        window->KeepAlive(Sentinel(&gone));
        // The address of the counter serves as the key that identifies the observer.
        window->AddWillCloseObserver(&heard, [&heard](ui::Window&) { ++heard; });
        if (c.shown) window->Show(nullptr);
        {
            std::vector<std::unique_ptr<ui::ReleasePool>> pools;
            for (int i = 0; i < c.pools; ++i) {
                pools.push_back(std::make_unique<ui::ReleasePool>());
            }
            window->Close();
            EXPECT_EQ(heard, 1);
            // Without a pool the window is destroyed within Close itself. That is why the second
            // close below is tried only when a pool keeps the window alive.
            EXPECT_EQ(gone, c.pools == 0);
            if (c.pools) {
                window->Close();  // still there: a second close releases nothing more
                EXPECT_EQ(heard, 2);
            }
            // Pools end from the innermost outwards. With two, the first pop must leave the window
            // alive, which the check at the top of the next round proves; the second pop frees it.
            while (!pools.empty()) {
                EXPECT_FALSE(gone);
                pools.pop_back();
            }
        }
        EXPECT_TRUE(gone);
        // The list is searched for the bare address, which is enough to show that the destroyed
        // window is no longer counted as open.
        auto open = ui::HeadlessWindows().OpenWindows();
        EXPECT_EQ(std::find(open.begin(), open.end(), window), open.end());
    }
}

TEST(WindowReleaseTest, WillCloseObserversHearEveryCloseUntilRemoved)
{
    ui::Window window;
    std::vector<std::string> heard;
    window.AddWillCloseObserver(&heard, [&](ui::Window&) { heard.push_back("a"); });
    int b = 0;
    // The second removes itself while it is told.
    window.AddWillCloseObserver(&b, [&](ui::Window& w) {
        heard.push_back("b");
        w.RemoveWillCloseObserver(&b);
    });
    window.Close();  // never shown: still heard
    window.Show(nullptr);
    window.Close();
    window.RemoveWillCloseObserver(&heard);
    window.Close();
    // The first close gives "a" and "b", the second "a" alone since the other removed itself, and
    // the third nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_FALSE(window.IsVisible());
}

}  // namespace
