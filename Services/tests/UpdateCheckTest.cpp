// The update check: the answer's reading as a table of documents, and the
// update window against a real HTTP server on 127.0.0.1.
#include "Services/CheckUpdate.h"
#include "Services/InfoWindowController.h"
#include "Services/UpdateWindowController.h"

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Platform/ui/WindowBackend.h"
#include "Services/tests/ServicesFixtures.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

namespace {

using namespace servicestest;
using testsupport::HttpServer;

// Feeds documents to the update check at two levels and compares the resulting message character
// by character with the texts below. Process hands a document straight to ProcessXML, so the
// reading rules are tested without a network. The window tests serve similar documents from an
// HttpServer, click through the information window as a user would and read the message box. The
// product, build, host and site address must be set before the click, because the request is made
// and answered within it. Addresses that would be opened land in a recorder shared by the whole
// test.
const char kCantConnect[] = "Can't connect to the server. Please check your internet connection.";
const char kCantGetData[] = "Can't get data about new updates from the server.";
const char kMostCurrent[] = "You have the most current version.";
// Closes a message that offers an update; the other three texts stand alone.
const char kNote[] = "\n\n\nNote that the NLE must be closed for the install to take place.";

// The two entries differ in host and date on purpose: the fix of 151020 is for the host the tests
// use, while the newer feature of 151105 is for another one.
const char kExample[] = R"(<?xml version="1.0"?>
<Version>
  <Download Path="https://www.example.com/ReelBasics.dmg"/>
  <Build Version="3.1">
    <Fix Date="151020" NLE="Avid Media Composer" String="Fixed A"/>
    <Feature Date="151105" NLE="Other NLE" String="Feature B"/>
  </Build>
</Version>
)";
// The build shown is 151105, the newest date over all hosts, although the feature that carries it
// is left out of the list. Fixes are marked by the two bytes before the text and features by a
// dash. The space after \xAF also ends the escape: without it the F of "Fixed" would be read as a
// further hex digit.
const char kExampleMessage[] =
    "Latest available version 3.1 Build 151105.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF Fixed A\n\n\nNote "
    "that the NLE must be closed for the install to take place.";

// An offer of one fix whose Fix element holds elements nested depth deep
// (Version, Build and Fix are the first three levels); without its end tags
// when not closed.
std::string DeepAnswer(int depth, bool closed = true)
{
    std::string text = "<Version><Download Path=\"https://x/y.dmg\"/><Build Version=\"3.2\">"
                       "<Fix Date=\"160101\" NLE=\"All\" String=\"F\">";
    // Download closes itself and adds no level, so the total is depth + 3: 61 gives 64 levels,
    // which is still accepted, and 62 gives 65, which is refused.
    for (int i = 0; i < depth; ++i) text += "<a>";
    // At 200,000 levels the start tags take 600,000 bytes and the end tags would add 800,000, so
    // leaving them out keeps the body small enough for the server test.
    if (!closed) return text;
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text + "</Fix></Build></Version>";
}

// Holds copies of the texts, because the CCheckUpdate they come from is gone when Process returns.
struct Parsed {
    bool available;
    std::string message;
    std::string path;
};

// Passes the length along with the data, so a NUL inside the answer reaches the parser as part of
// it. The build is the installed one, against which the entries' dates are compared.
Parsed Process(std::string const& answer, char const* host, int build)
{
    CCheckUpdate check(nullptr);
    check.ProcessXML(answer.data(), answer.size(), "reelbasics", host, build);
    return {check.IsUpdateAvailable(), check.GetMessage().ConstData(), check.GetDownloadPath().ConstData()};
}

TEST(CheckUpdateTest, ReadsTheAnswer)
{
    struct Case {
        char const* label;
        std::string answer;
        char const* host;
        int build;
        bool available;
        std::string message;
    };
    const std::string open = "<Version><Download Path=\"https://x/y.dmg\"/><Build Version=\"3.2\">";
    const std::string close = "</Build></Version>";
    // An entry is listed when its date is newer than the build and its NLE is the host's name or
    // "All", in either case of letters. In "both lists" the build is 151001: F1 (160101, All) and
    // N1 (160505, h) are listed, Old (150101) is too old and F2 belongs to another host, yet F2's
    // 170101 is the build shown. The broken dates are chosen to look valid if cut to 32 bits:
    // 4295118317 would become 151021, just newer than 151001, and -2147483649 would become
    // 2147483647.
    const Case cases[] = {
        {"the example, host in lower case", kExample, "avid media composer", 151001, true, kExampleMessage},
        {"every entry as old as the build", kExample, "Avid Media Composer", 151105, false, kMostCurrent},
        {"entries of other hosts only", kExample, "Final Cut", 151001, false, kMostCurrent},
        {"All in capitals counts for every host",
         open + "<Feature Date=\"160101\" NLE=\"ALL\" String=\"New\"/>" + close, "Any", 151001, true,
         std::string("Latest available version 3.2 Build 160101.\n\n\nList of features that are added:\n\n -New") +
             kNote},
        {"both lists, newest date over all hosts",
         open + "<Fix Date=\"160101\" NLE=\"All\" String=\"F1\"/><Fix Date=\"170101\" NLE=\"Other\" String=\"F2\"/>"
                "<Fix Date=\"150101\" NLE=\"All\" String=\"Old\"/><Feature Date=\"160505\" NLE=\"h\" String=\"N1\"/>" +
             close,
         "H", 151001, true,
         std::string("Latest available version 3.2 Build 170101.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F1"
                     "\n\n\nList of features that are added:\n\n -N1") +
             kNote},
        {"the date text as written", open + "<Fix Date=\"0160101\" NLE=\"All\" String=\"F\"/>" + close, "H", 1,
         true, std::string("Latest available version 3.2 Build 0160101.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F") +
                   kNote},
        {"no Download: nothing offered",
         "<Version><Build Version=\"3.2\"><Fix Date=\"160101\" NLE=\"All\" String=\"F\"/></Build></Version>", "H",
         1, false, kMostCurrent},
        {"no Build", "<Version><Download Path=\"https://x\"/></Version>", "H", 1, false, kMostCurrent},
        // Date 0 is newer than -1 but not newer than the newest so far (0).
        {"a Date that is no number reads 0", open + "<Fix Date=\"soon\" NLE=\"All\" String=\"F\"/>" + close, "H",
         -1, true, std::string("Latest available version 3.2 Build .\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F") +
                       kNote},
        // Dates that no build number (an int) can hold: the answer is broken.
        {"a Date past the largest build number", open + "<Fix Date=\"4295118317\" NLE=\"All\" String=\"F\"/>" + close,
         "H", 151001, false, kCantGetData},
        {"a Date of 23 digits", open + "<Fix Date=\"12345678901234567890123\" NLE=\"All\" String=\"F\"/>" + close,
         "H", 151001, false, kCantGetData},
        {"a Date below the smallest build number",
         open + "<Feature Date=\"-2147483649\" NLE=\"All\" String=\"N\"/>" + close, "H", 151001, false,
         kCantGetData},
        {"a broken Date after an offer",
         open + "<Fix Date=\"160101\" NLE=\"All\" String=\"F\"/><Feature Date=\"4295118317\" NLE=\"Other\"/>" +
             close,
         "H", 151001, false, kCantGetData},
        {"the largest build number", open + "<Fix Date=\"2147483647\" NLE=\"All\" String=\"F\"/>" + close, "H",
         151001, true,
         std::string("Latest available version 3.2 Build 2147483647.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F") +
             kNote},
        {"missing attributes read empty", open + "<Fix Date=\"160101\" NLE=\"All\"/>" + close, "H", 1, true,
         std::string("Latest available version 3.2 Build 160101.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF ") +
             kNote},
        {"names are case-sensitive", "<version><Download Path=\"x\"/></version>", "H", 1, false, kCantGetData},
        {"an HTML error page", "<html><body><h1>404 Not Found</h1></body></html>", "H", 1, false, kCantGetData},
        {"not XML", "\x01\x02garbage", "H", 1, false, kCantGetData},
        {"empty", "", "H", 1, false, kCantGetData},
        {"a NUL in the middle ends the text", std::string("<Version>\0</Version>", 20), "H", 1, false,
         kCantGetData},
        {"not UTF-8", std::string(kExample) + "<!-- \xC3", "avid media composer", 1, false, kCantGetData},
        {"a document broken after its answer", std::string(kExample) + "<Version>", "avid media composer", 1, false,
         kCantGetData},
        // Deep enough to overflow the parser's stack, were it parsed.
        {"an offer nested 200,000 deep", DeepAnswer(200000), "avid media composer", 1, false, kCantGetData},
        {"an offer nested past the bound", DeepAnswer(62), "avid media composer", 1, false, kCantGetData},
        {"an offer nested to the bound", DeepAnswer(61), "avid media composer", 1, true,
         std::string("Latest available version 3.2 Build 160101.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F") +
             kNote},
    };
    for (Case const& c : cases) {
        const Parsed p = Process(c.answer, c.host, c.build);
        EXPECT_EQ(p.available, c.available) << c.label;
        EXPECT_EQ(p.message, c.message) << c.label;
    }
    // A broken answer names no download either.
    EXPECT_EQ(Process(open + "<Fix Date=\"4295118317\" NLE=\"All\" String=\"F\"/>" + close, "H", 1).path, "");
    CCheckUpdate none(nullptr);
    // Null pointers with a length of 0 have to be taken as an empty answer, without a product or
    // host to compare.
    none.ProcessXML(nullptr, 0, nullptr, nullptr, 0);
    EXPECT_STREQ(none.GetMessage().ConstData(), kCantGetData);
}

// Whether there is an update and whether its address may be opened are separate questions: a
// refused address still leaves the offer and its message standing. The scheme must be http or
// https in any case of letters, and a space in the address is enough to refuse it.
TEST(CheckUpdateTest, OnlyWebDownloadAddressesCanBeOpened)
{
    struct Case {
        char const* path;
        bool openable;
    };
    const Case cases[] = {{"https://www.example.com/ReelBasics.dmg", true},
                          {"HTTP://www.example.com/a.dmg", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"smb://host/share", false},
                          {"https://www.example.com/a b.dmg", false},
                          {"", false}};
    for (Case const& c : cases) {
        // The date 200101 is far above build 1 and the entry is for all hosts, so the address is
        // the one thing that differs between the cases.
        const std::string answer = std::string("<Version><Download Path=\"") + c.path +
                                   "\"/><Build Version=\"9\"><Fix Date=\"200101\" NLE=\"All\" String=\"F\"/>"
                                   "</Build></Version>";
        CCheckUpdate check(nullptr);
        check.ProcessXML(answer.data(), answer.size(), "reelbasics", "H", 1);
        EXPECT_TRUE(check.IsUpdateAvailable()) << c.path;
        EXPECT_EQ(check.HasOpenableDownloadPath(), c.openable) << c.path;
    }
}

// The update window over the services object, asking a server on 127.0.0.1.
class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // From here on a click on the download button is written down instead of starting a
        // browser.
        testsupport::StartRecordingURLs();
        ui::HeadlessWindows().Reset();
        // Build 151001 is older than the example's fix of 151020, so the example counts as an
        // update unless a test raises the build.
        const VKProductVersion v = Version(3, 0, 151001, nullptr);
        s->SetProductInfo(kProduct, &v);
        s->Init(nullptr, nullptr, 0);
        HostInfo info = {const_cast<char*>("Avid Media Composer"), nullptr, 0, 0};
        s->SetHostInfo(info);
        s->SetSiteAddress(server.Url("/"));
    }
    // The override belongs to the http code and not to the fixture, so the 300 ms that one test
    // sets would otherwise carry over to the tests after it.
    void TearDown() override { http::SetTimeoutOverrideMs(0); }

    // Opens the update window the way the information window does.
    VKUpdateWindowControllerV1* OpenUpdate()
    {
        // A new InfoDialog call leads to a new request when the button is clicked, whereas another
        // click in the same information window shows the earlier result again. The loops below
        // depend on this to get a fresh answer each time.
        s->InfoDialog(nullptr, false);
        auto* info = static_cast<VKInfoWindowControllerV3*>(s->GetWindowController()->GetController());
        info->GetWindow()->UserClicked("updateButton");
        return static_cast<VKUpdateWindowControllerV1*>(info->UpdateDialog());
    }
    // The controller must not be null. The text is complete as soon as OpenUpdate returns, so no
    // waiting is needed.
    static std::string Message(VKUpdateWindowControllerV1* c)
    {
        return c->GetWindow()->Find("messageBox")->title;
    }

    // The order matters: the sandbox points the environment at its fresh folders before the
    // services object is made, and, as members are destroyed in reverse, the services are released
    // while those folders still exist.
    Sandbox box;
    Services s;
    HttpServer server;
};

HttpServer::Reply Answer(int status, std::string body)
{
    HttpServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TEST_F(UpdateWindowTest, ANewerBuildOffersItsDownload)
{
    server.Route("/downloads/Mac/reelbasics.xml", Answer(200, kExample));
    VKUpdateWindowControllerV1* c = OpenUpdate();
    ASSERT_NE(c, nullptr);
    // The reference is used after the window has closed and after it is shown again, so the test
    // relies on the controller hiding its window and not destroying it.
    ui::Window& w = *c->GetWindow();
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(w.title, std::string("Update ") + kProduct);
    EXPECT_EQ(Message(c), kExampleMessage);
    EXPECT_FALSE(w.Find("downloadButton")->hidden);
    EXPECT_TRUE(w.Find("downloadButton")->isDefault);
    EXPECT_FALSE(w.Find("logoButton")->image.empty());
    const auto requests = server.Requests();
    // Exactly one request for one click; the count is compared again after the window is reopened.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/downloads/Mac/reelbasics.xml");

    w.UserClicked("downloadButton");
    EXPECT_FALSE(w.IsVisible());
    EXPECT_EQ(testsupport::OpenedURLs(), std::vector<std::string>{"https://www.example.com/ReelBasics.dmg"});

    // Shown again without asking again.
    s.p->GetWindowController()->GetController()->GetWindow()->UserClicked("updateButton");
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(UpdateWindowTest, WhatTheServerAnswersDecidesTheMessage)
{
    struct Case {
        char const* label;
        std::function<void(HttpServer&)> script;
        // An empty text stands for kMostCurrent, which the loop below puts in its place.
        std::string message;
        bool download;
    };
    // The scripts capture this string by reference, so it has to outlive the table.
    const std::string path = "/downloads/Mac/reelbasics.xml";
    const std::string fileAnswer =
        "<Version><Download Path=\"file:///etc/passwd\"/><Build Version=\"3.1\">"
        "<Fix Date=\"151020\" NLE=\"All\" String=\"F\"/></Build></Version>";
    // The two error texts tell the failures apart. A fetch that is given up, as on a redirect to a
    // file or the 2,097,152-byte body, says that the server cannot be reached; an answer that
    // arrives but cannot be used, such as the 404 page, says that there is no data. The last case
    // shows an offer whose download button stays hidden because of its address.
    const Case cases[] = {
        {"error page", [&](HttpServer& s) { s.Route(path, Answer(404, "<html>not found</html>")); }, kCantGetData,
         false},
        {"malformed answer", [&](HttpServer& s) { s.Route(path, Answer(200, "<Version><Download Path=\"https:")); },
         kCantGetData, false},
        {"same build", [&](HttpServer& s) { s.Route(path, Answer(200, std::string(kExample))); }, "", false},
        {"redirect on the server", [&](HttpServer& s) {
             s.Redirect(path, "/elsewhere.xml");
             s.Route("/elsewhere.xml", Answer(200, kExample));
         },
         kExampleMessage, true},
        {"redirect to a file", [&](HttpServer& s) { s.Redirect(path, "file:///etc/passwd"); }, kCantConnect, false},
        {"a body over the cap", [&](HttpServer& s) { s.Route(path, Answer(200, std::string(2 << 20, ' '))); },
         kCantConnect, false},
        // Under the cap: the end tags would not fit.
        {"a deeply nested answer", [&](HttpServer& s) { s.Route(path, Answer(200, DeepAnswer(200000, false))); },
         kCantGetData, false},
        {"a file download address", [&](HttpServer& s) { s.Route(path, Answer(200, fileAnswer)); },
         "Latest available version 3.1 Build 151020.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF F" +
             std::string(kNote),
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // A server for each case keeps the routes of one case from answering the next.
        HttpServer own;
        c.script(own);
        // SetUp gives the address with a slash at its end and this one has none; both must lead to
        // the same request path.
        s->SetSiteAddress(own.Url(""));
        // At build 151105 neither example entry is newer: 151020 is older and 151105 is equal. The
        // end of the loop puts 151001 back for the cases that follow.
        if (std::string(c.label) == "same build") {
            const VKProductVersion v = Version(3, 0, 151105, nullptr);
            s->SetProductInfo(kProduct, &v);
        }
        VKUpdateWindowControllerV1* u = OpenUpdate();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(Message(u), c.message.empty() ? std::string(kMostCurrent) : c.message);
        EXPECT_EQ(!u->GetWindow()->Find("downloadButton")->hidden, c.download);
        u->GetWindow()->UserClicked("downloadButton");  // hidden: nothing opens
        // With a visible button the click has already closed the window, so it can be expected to
        // stay open just in the other cases.
        if (!c.download) {
            EXPECT_TRUE(u->GetWindow()->IsVisible());
        }
        u->GetWindow()->UserClicked("cancelButton");
        EXPECT_FALSE(u->GetWindow()->IsVisible());
        const VKProductVersion v = Version(3, 0, 151001, nullptr);
        s->SetProductInfo(kProduct, &v);
    }
    // The recorder ran through all the cases, and the redirect on the server is the one with a
    // visible button, so a single address is expected.
    EXPECT_EQ(testsupport::OpenedURLs(), std::vector<std::string>{"https://www.example.com/ReelBasics.dmg"});
}

TEST_F(UpdateWindowTest, NoServerNoUpdate)
{
    // Nothing accepts connections on this port, so the attempt fails at once and needs no
    // time-out.
    s->SetSiteAddress("http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()));
    EXPECT_EQ(Message(OpenUpdate()), kCantConnect);

    // A server that never answers: given up after the (shortened) time-out.
    HttpServer::Reply hang;
    hang.hang = true;
    server.Route("/downloads/Mac/reelbasics.xml", hang);
    s->SetSiteAddress(server.Url(""));
    // Must be set before the window is opened, since the click does not return until the request
    // has ended.
    http::SetTimeoutOverrideMs(300);
    EXPECT_EQ(Message(OpenUpdate()), kCantConnect);
    // One request in total: a time-out is not followed by another try.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The product's name decides which file is asked for, as kProduct leads to reelbasics.xml. A name
// without such a file ends in the no-data text and not in the connection error, since no
// connection was tried.
TEST_F(UpdateWindowTest, AProductTheSiteDoesNotKnowAsksNothing)
{
    // Replaces the name after SetUp has called Init, so the check has to use the name as it is
    // when the window opens.
    s->SetProductInfo("Some Other Product", nullptr);
    EXPECT_EQ(Message(OpenUpdate()), kCantGetData);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
