// The URL reader and the blocking connection against a real HTTP server on
// 127.0.0.1: success, error status, redirects (and those to other schemes),
// refused connections, answers that never come, come slowly or never end,
// and redirects of requests made over HTTPS.
#include "Common/Web/HttpRequest.h"
#include "Common/Web/URLReader.h"
#include "Common/Web/VKBlockingConnection.h"

#include "tests/support/HttpServer.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using testsupport::HttpServer;

// The explicit size carries NUL bytes across, so the three bytes of "/binary" are compared in
// full.
std::string Str(VKString const& s) { return std::string(s.ConstData(), s.Size()); }
VKString Vk(std::string const& s) { return VKString(s.data(), s.size()); }

HttpServer::Reply Answer(int status, std::string body)
{
    HttpServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Replaces the requests' time-outs for one test.
class ScopedTimeout {
public:
    // The override is one value for the whole process, so these scopes do not nest: the end of an
    // inner one also clears the outer one's setting. Being a destructor, the reset also runs when
    // a failed ASSERT leaves the test early.
    explicit ScopedTimeout(long ms) { http::SetTimeoutOverrideMs(ms); }
    ~ScopedTimeout() { http::SetTimeoutOverrideMs(0); }
};

// The most bytes in use above those at the start while work runs, sampled
// from another thread.
std::size_t PeakGrowth(std::function<void()> const& work)
{
    // The baseline is taken before the sampler thread starts, so what the thread itself allocates
    // counts toward the growth.
    const std::size_t start = memorytest::BytesInUse();
    std::atomic<bool> done{false};
    std::size_t peak = 0;
    std::thread sampler([&] {
        while (!done) {
            const std::size_t now = memorytest::BytesInUse();
            // The sizes are unsigned: without this test, a drop below the start would wrap round
            // to a huge peak.
            if (now > start) peak = std::max(peak, now - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    // peak is a plain variable written by the sampler, so it may be read only after the join. done
    // must be set first, or the join would wait for ever.
    sampler.join();
    return peak;
}

// GoogleTest builds a new fixture for each test, so the server's request log starts empty. The
// tests that count requests depend on that.
class Http : public ::testing::Test {
protected:
    Http()
    {
        server.Route("/ok", Answer(200, "hello"));
        server.Route("/missing", Answer(404, "gone"));
        server.Route("/empty", Answer(200, ""));
        // The length is given because the literal would otherwise end at its NUL, leaving just
        // "a".
        server.Route("/binary", Answer(200, std::string("a\0b", 3)));
        HttpServer::Reply hang;
        hang.hang = true;
        server.Route("/hang", hang);
        server.Redirect("/moved", "/ok");
        // Two hops lead to the answer: "/twice" names "/moved" by its full URL, and that names
        // "/ok" by path, so both forms of address are followed.
        server.Redirect("/twice", server.Url("/moved"));
        // The address names the server's own port, so there is a listener behind it and the
        // failure cannot come from a refused connection.
        server.Redirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/ok");
        server.Redirect("/to-file", "file:///etc/hostname");
        // Redirects to itself, so the request ends in failure once the client's limit of 16
        // redirects is used up.
        server.Redirect("/loop", "/loop");
    }

    HttpServer server;
};

// An empty body is expected both for "/empty", which succeeds, and for the redirects that fail, as
// the reader does not tell them apart. BlockingConnectionSucceedsWhenTheRequestCompletes separates
// the two.
TEST_F(Http, ReaderReturnsTheBodyWhateverTheStatus)
{
    struct Case {
        std::string target, body;
    };
    for (Case const& c : std::vector<Case>{
             {"/ok", "hello"},
             {"/missing", "gone"},          // an error page is a body too
             {"/empty", ""},
             {"/binary", std::string("a\0b", 3)},
             {"/moved", "hello"},           // only the last answer's body
             {"/twice", "hello"},
             {"/to-ftp", ""},
             {"/to-file", ""},
             {"/loop", ""},
             {"/ok?q=a%20b&r=1", "hello"},
         }) {
        URLReader reader;
        EXPECT_EQ(Str(reader.GetUrl(Vk(server.Url(c.target)))), c.body) << c.target;
    }
}

TEST_F(Http, ReaderSendsPlainGets)
{
    URLReader reader;
    // The query is already escaped and must arrive as written: escaping it again would turn "%C3"
    // into "%25C3".
    reader.GetUrl(Vk(server.Url("/ok?x=%C3%A9")));
    auto const requests = server.Requests();
    // ASSERT stops the test here when the log is empty, since the next lines index its first
    // entry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/ok?x=%C3%A9");
}

TEST_F(Http, OnlyHttpAndHttpsAreFetched)
{
    URLReader reader;
    // The empty URL is turned away by the callers' own checks, while the other schemes are refused
    // by the protocol list given to libcurl.
    for (std::string url : {"", "file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                            "dict://127.0.0.1/d"}) {
        EXPECT_EQ(Str(reader.GetUrl(Vk(url))), "") << url;
        EXPECT_FALSE(VKBlockingConnection::connect(Vk(url), 5.0)) << url;
    }
}

TEST_F(Http, RefusedConnectionsFail)
{
    // The host is reachable but the port refuses, so the failure arises while connecting, before
    // there is any HTTP status.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()) + "/ok";
    URLReader reader;
    EXPECT_EQ(Str(reader.GetUrl(Vk(url))), "");
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(url), 5.0));
}

TEST_F(Http, BlockingConnectionSucceedsWhenTheRequestCompletes)
{
    struct Case {
        std::string target;
        bool ok;
    };
    for (Case const& c : std::vector<Case>{{"/ok", true},
                                           {"/missing", true},  // completed, whatever the status
                                           {"/empty", true},
                                           {"/moved", true},
                                           {"/to-ftp", false},
                                           {"/to-file", false},
                                           {"/loop", false}}) {
        EXPECT_EQ(VKBlockingConnection::connect(Vk(server.Url(c.target)), 5.0), c.ok) << c.target;
    }
    // Zero and negative time-outs must be refused up front, since a total of 0 means no limit once
    // it reaches http::Get.
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(server.Url("/ok")), 0.0));
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(server.Url("/ok")), -1.0));
}

TEST_F(Http, BlockingConnectionGivesUpAtItsTimeOut)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(server.Url("/hang")), 0.5));
    // The lower bound shows that the call really waited instead of failing at once. It lies 50 ms
    // under the 500 ms asked for, to allow for timer inaccuracy.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450)) << "gave up before its time-out";
    // The server is still there: the next request is answered.
    EXPECT_TRUE(VKBlockingConnection::connect(Vk(server.Url("/ok")), 5.0));
}

TEST_F(Http, TestsCanShortenEveryTimeOut)
{
    // Without the override these would wait 8 and 10 seconds.
    ScopedTimeout shorter(300);
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(server.Url("/hang")), 8.0));
    // The bound is the time-out asked for, not the 300 ms, so a slow machine still passes while an
    // override without effect does not.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
    start = Clock::now();
    URLReader reader;
    EXPECT_EQ(Str(reader.GetUrl(Vk(server.Url("/hang")))), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // The shortened limit still leaves a prompt answer enough time, so the override does not
    // simply make requests fail.
    EXPECT_TRUE(VKBlockingConnection::connect(Vk(server.Url("/ok")), 8.0));
}

TEST_F(Http, BodiesBeyondTheCapFail)
{
    server.Route("/big", Answer(200, std::string(5000, 'x')));
    struct Case {
        std::size_t cap;
        bool transferred;
    };
    // The cap is inclusive and 0 switches it off: 5000 bytes pass a cap of 5000, and one less
    // fails the transfer.
    const Case cases[] = {{0, true}, {5000, true}, {4999, false}, {1, false}};
    for (Case const& c : cases) {
        http::Limits limits;
        limits.maxBodyBytes = c.cap;
        const http::Response r = http::Get(server.Url("/big"), limits);
        EXPECT_EQ(r.transferred, c.transferred) << c.cap;
        // A failed request gives back no partial body, even when some bytes had been stored before
        // the cap was hit.
        EXPECT_EQ(r.body.size(), c.transferred ? 5000u : 0u) << c.cap;
    }
}

TEST_F(Http, ACancelledRequestEndsWithoutWaitingForTheServer)
{
    std::atomic<bool> cancel{false};
    http::Limits limits;
    // The long total is a backstop: if cancelling had no effect, the request would still end after
    // 60 seconds, and the 30-second check below would fail.
    limits.totalMs = 60000;
    limits.cancel = &cancel;
    // Cancelled once the server holds the request.
    std::thread canceller([&] {
        while (server.Requests().empty()) std::this_thread::yield();
        // Waiting for the server's log puts the cancellation in the middle of the transfer. Set
        // any earlier, it could be caught by the check that Get makes before sending.
        cancel = true;
    });
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    EXPECT_FALSE(http::Get(server.Url("/hang"), limits).transferred);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    // The thread refers to locals of this test, so it has to end before they do. cancel stays true
    // afterwards, which the second half relies on.
    canceller.join();
    // Already cancelled: nothing is sent.
    const std::size_t before = server.Requests().size();
    EXPECT_FALSE(http::Get(server.Url("/ok"), limits).transferred);
    EXPECT_EQ(server.Requests().size(), before);
}

TEST_F(Http, AnEndlessAnswerTakesBoundedMemory)
{
    server.Route("/endless", testsupport::EndlessReply());
    const std::string url = server.Url("/endless");
    // The library's and the server's own buffers.
    constexpr std::size_t kSlack = 8u << 20;
    // A row pairs a request with the result it must give and the memory growth it must stay below.
    // For the reader that bound is 3 * 16 + 8 = 56 MiB, for the other two 8 MiB.
    struct Case {
        char const* what;
        std::function<bool()> request;
        bool result;
        std::size_t peak;
    };
    const Case cases[] = {
        // A string growing toward the cap doubles its room: up to twice the
        // cap, beside the old buffer while it moves.
        {"the reader stops at its cap", [&] { return !URLReader().GetUrl(Vk(url)).IsEmpty(); }, false,
         3 * URLReader::kMaxBodyBytes + kSlack},
        {"the blocking connection drops the body", [&] { return VKBlockingConnection::connect(Vk(url), 1.0); },
         false, kSlack},
        {"a request for the headers reads no body",
         [&] {
             http::Limits limits;
             limits.totalMs = 10000;
             // An answer without end still counts as completed here: the header callback stops the
             // transfer at the blank line, and Get accepts the write error this causes because the
             // headers were in.
             limits.body = http::Body::Headers;
             return http::Get(url, limits).transferred;
         },
         true, kSlack},
    };
    for (Case const& c : cases) {
        // Starting from the opposite of the expected value makes the check fail if the request
        // never assigns its result.
        bool result = !c.result;
        const std::size_t peak = PeakGrowth([&] { result = c.request(); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_LT(peak, c.peak) << c.what;
    }
}

TEST_F(Http, AnAnswerAtTwoBytesASecondEndsAtTheTimeLimit)
{
    // Eight seconds long, the idle limit never strikes.
    server.Route("/slow", testsupport::TricklingReply(std::string(16, 's')));
    // One second replaces the reader's total of 10 seconds and the connection's 8, and the
    // reader's idle limit becomes (1000 + 999) / 1000 = 1 second. Two bytes a second stay above
    // the idle threshold of one, so it is the total that ends the request.
    ScopedTimeout shorter(1000);
    EXPECT_EQ(Str(URLReader().GetUrl(Vk(server.Url("/slow")))), "");
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(server.Url("/slow")), 8.0));
}

// With room for 64 MiB more than the process takes now, requests url
// without a cap on the body: exits 0 when the request failed.
[[noreturn]] void RequestInLittleMemory(std::string const& url)
{
    long pages = 0;
    // The first field of statm is the size of the process's address space in pages, the same
    // quantity that RLIMIT_AS bounds.
    std::ifstream("/proc/self/statm") >> pages;
    // With 25600 pages of 4096 bytes, for example, the process takes 100 MiB and the bound becomes
    // 164 MiB.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64 << 20);
    const rlimit bound{room, room};
    // Status 2 keeps a failed set-up apart from both outcomes of the request, so it cannot pass
    // for the expected 0.
    if (setrlimit(RLIMIT_AS, &bound) != 0) std::exit(2);
    http::Limits limits;
    limits.totalMs = 60000;
    // The body callback catches the failed allocation and returns 0, which libcurl treats as a
    // write error. An exception that escaped it would end the process without this exit status.
    std::exit(http::Get(url, limits).transferred ? 1 : 0);
}

TEST_F(Http, RunningOutOfMemoryFailsTheRequest)
{
    if (!memorytest::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
    server.Route("/endless", testsupport::EndlessReply());
    // The request runs in a child process, so the memory bound and the exit do not touch the test
    // program itself.
    EXPECT_EXIT(RequestInLittleMemory(server.Url("/endless")), ::testing::ExitedWithCode(0), "");
}

// Two servers over TLS that the requests trust, and a plain one.
class Https : public ::testing::Test {
protected:
    Https()
    {
        // Get copies the authority when a request begins, so it has to be set before the first
        // request but not before the servers start. The servers are members and already exist
        // here, which is why their URLs can be used below.
        http::SetCertificateAuthorityOverride(HttpServer::Certificate());
        secure.Route("/ok", Answer(200, "secure"));
        other.Route("/ok", Answer(200, "other port"));
        plain.Route("/ok", Answer(200, "plain"));
        secure.Redirect("/to-http", plain.Url("/ok"));
        secure.Redirect("/to-other-port", other.Url("/ok"));
        // The chain ends at an https address again, but its middle step is plain http, and that
        // step alone must fail it.
        secure.Redirect("/to-http-and-back", plain.Url("/to-https"));
        plain.Redirect("/to-https", secure.Url("/ok"));
    }
    // The authority is shared by the whole process; left in place, it would replace the system's
    // in later tests.
    ~Https() override { http::SetCertificateAuthorityOverride(""); }

    HttpServer secure{HttpServer::Transport::Tls};
    HttpServer other{HttpServer::Transport::Tls};
    HttpServer plain;
};

TEST_F(Https, ARedirectOfAnHttpsRequestStaysOnHttps)
{
    struct Case {
        std::string url, body;
    };
    for (Case const& c : std::vector<Case>{
             {secure.Url("/ok"), "secure"},
             {secure.Url("/to-other-port"), "other port"},
             {secure.Url("/to-http"), ""},
             {secure.Url("/to-http-and-back"), ""},
             {plain.Url("/to-https"), "secure"},  // http may move up to https
         }) {
        EXPECT_EQ(Str(URLReader().GetUrl(Vk(c.url))), c.body) << c.url;
        // The expected result is derived from the body, which works because every row that should
        // succeed has a body that is not empty.
        EXPECT_EQ(VKBlockingConnection::connect(Vk(c.url), 5.0), !c.body.empty()) << c.url;
    }
    // Only the requests made over http reached the plain server.
    for (HttpServer::Request const& r : plain.Requests()) EXPECT_EQ(r.target, "/to-https");
}

TEST_F(Https, AServerWithoutATrustedCertificateIsNotReached)
{
    // This undoes what the fixture's constructor set, so the same server is now judged by the
    // system's authorities.
    http::SetCertificateAuthorityOverride("");
    EXPECT_EQ(Str(URLReader().GetUrl(Vk(secure.Url("/ok")))), "");
    EXPECT_FALSE(VKBlockingConnection::connect(Vk(secure.Url("/ok")), 5.0));
    // The certificate is checked during the TLS handshake, before any HTTP is sent, so the server
    // must not have logged a request.
    EXPECT_TRUE(secure.Requests().empty());
}

}  // namespace
