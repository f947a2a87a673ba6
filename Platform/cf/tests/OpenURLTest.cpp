/*
 * Checks which addresses cf::OpenURL hands to an opener program, how a failing opener is reported,
 * and how a path becomes a file URL. Two tests call StartRecordingURLs first and then compare
 * OpenedURLs with what should have been handed over. The failure test sets real programs as the
 * opener instead and reads standard error after waiting for them.
 */
#include "Platform/cf/OpenURL.h"
#include "Platform/cf/tests/UrlRecording.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenURLTest, OpensOnlyWebAndFileAddressesWithoutBlanks)
{
    struct Case {
        char const* url;
        bool opened;
        bool web;  // what remote content may open
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/help?id=300", true, true},
        {"HTTPS://www.example.com/a", true, true},
        {"file:///usr/share/doc/index.html", true, false},
        {"file://host/share", false, false},  // only local files
        {"ftp://example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"mailto:someone@example.com", false, false},
        {"http://example.com/a b", false, false},
        {"http://example.com/a\tb", false, false},
        {"http://example.com/\n", false, false},
        {"http://example.com/\x7f", false, false},
        {"", false, false},
        {"-h", false, false},  // never an option of the opener
        {"https://example.com/; rm -rf ~", false, false},
    };
    testsupport::StartRecordingURLs();
    std::vector<std::string> expected;
    for (Case const& c : cases) {
        EXPECT_EQ(cf::IsOpenableWebURL(c.url), c.web) << c.url;
        EXPECT_EQ(cf::OpenURL(c.url), c.opened) << c.url;
        if (c.opened) expected.push_back(c.url);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testsupport::OpenedURLs(), expected);
}

TEST(OpenURLTest, ShellCharactersReachTheOpenerAsOneArgument)
{
    testsupport::StartRecordingURLs();
    // The blank is written as %20, so the address passes the rule against blanks. A shell would
    // run touch and id and split the text at the semicolon; the recorded address must equal the
    // input unchanged.
    const std::string url = "https://example.com/?a=$(touch%20x)&b=`id`;c='|'";
    ASSERT_TRUE(cf::OpenURL(url));
    EXPECT_EQ(testsupport::OpenedURLs(), std::vector<std::string>{url});
}

// An opener that cannot be started fails the open; one that ends in failure
// did not open the address either. Either is told on standard error with
// the address, since nothing else shows.
TEST(OpenURLTest, AnOpenerThatCannotStartOrFailsIsToldWithTheAddress)
{
    const std::string url = "https://example.com/a?b=1";
    struct Case {
        const char* program;
        bool started;
        std::string says;
    };
    const Case cases[] = {
        {"/nonexistent/opener", false,
         "[Varnook] cannot open " + url + ": /nonexistent/opener: No such file or directory\n"},
        {"false", true, "[Varnook] cannot open " + url + ": false exited with status 1\n"},
        {"true", true, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.program);
        cf::SetURLOpenerProgram(c.program);
        testing::internal::CaptureStderr();
        EXPECT_EQ(cf::OpenURL(url), c.started);
        // OpenURL returns true for "false" because the program did start. Its exit status is known
        // only after this wait, so the captured text must be read afterwards.
        cf::WaitForURLOpeners();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says);
    }
    cf::SetURLOpenerProgram("");
}

TEST(OpenURLTest, FileURLsEscapeEverythingButUnreservedCharactersAndSlashes)
{
    EXPECT_EQ(cf::FileURLForPath("/a b/Help/pages/info.html"), "file:///a%20b/Help/pages/info.html");
    // The two UTF-8 bytes of the accented letter are escaped one by one as %C3%A9. A percent sign
    // becomes %25, since the input is a plain path and not an already escaped one.
    EXPECT_EQ(cf::FileURLForPath("/x/#?%&\xc3\xa9"), "file:///x/%23%3F%25%26%C3%A9");
}

}  // namespace
