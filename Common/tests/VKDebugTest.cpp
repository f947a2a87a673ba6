// The debug assertion box: the printed line, the alert it shows, and what
// each answer does (Ignore returns, Debug breaks only under a tracer, Abort
// ends the process with status 1).
#include "Common/VKDebug.h"
#include "Platform/ui/Alert.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

using ui::AlertButton;

// Runs __VKDebug::AssertBox and the VK_ASSERT macros against the headless alert backend. A test
// may queue an answer or set VK_ASSERT_ACTION, then makes the call and compares the return value,
// the captured output and the alerts that ui::Headless() recorded. Answers that end or stop the
// process are tried in a child process. The recorder and the environment belong to the whole
// process, so the fixture resets the recorder around each test and clears the variable beforehand.
class VKDebugTest : public testing::Test {
protected:
    void SetUp() override {
        ui::SetAlertBackend(nullptr);
        ui::Headless().Reset();
        // A value inherited from the calling shell would answer the box, and "abort" would end the
        // test program.
        unsetenv("VK_ASSERT_ACTION");
    }
    void TearDown() override { ui::Headless().Reset(); }
};

// Runs AssertBox with standard output and error captured.
struct Captured {
    int result;
    std::string out, err;
};

// The call has to come back: fetching the captured text is also what restores the two streams, and
// an abort inside it would end the test process first.
template <typename F>
Captured Capture(F call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int const result = call();
    Captured c{result, "", ""};
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

TEST_F(VKDebugTest, PrintsTheLineAndShowsTheAlert) {
    Captured const c = Capture([] {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
        // The empty format would draw a GCC warning. It also explains the two spaces that end the
        // expected line: one stands before the message and one after it, with nothing between.
        return __VKDebug::AssertBox("m_pBuffer", "char* VKString::GetBuffer()", "/src/Common/VKString.cpp", 501, "");
#pragma GCC diagnostic pop
    });
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.out, "Assertion failed: m_pBuffer; in char* VKString::GetBuffer() (/src/Common/VKString.cpp#501)  \n");

    std::vector<ui::AlertRequest> const shown = ui::Headless().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Assertion failed");
    EXPECT_EQ(shown[0].message,
              "Condition: m_pBuffer\n\nIn char* VKString::GetBuffer()\n/src/Common/VKString.cpp#501\n\n");
    // The other tests queue answers by position: Default is Ignore, Alternate is Debug and Other
    // is Abort.
    EXPECT_EQ(shown[0].defaultButton, "Ignore");
    EXPECT_EQ(shown[0].alternateButton, "Debug");
    EXPECT_EQ(shown[0].otherButton, "Abort");
    // Headless, the alert goes to standard error and answers Ignore.
    EXPECT_NE(c.err.find("[alert] Assertion failed\nCondition: m_pBuffer"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("[answer] Ignore"), std::string::npos) << c.err;
}

TEST_F(VKDebugTest, FormatsTheExtraMessageAndCutsItTo510) {
    struct Case {
        std::string extra;
        std::string expected;
    } const cases[] = {
        {"short", "short"},
        {std::string(510, 'x'), std::string(510, 'x')},
        {std::string(511, 'y'), std::string(510, 'y')},
        {std::string(600, 'z'), std::string(510, 'z')},
    };
    for (Case const& c : cases) {
        // The recorder gathers alerts, so without this the check for exactly one would also count
        // those of earlier rows.
        ui::Headless().Reset();
        Captured const r = Capture([&] {
            return __VKDebug::AssertBox("n > 0", "f", "a.cpp", 7, "%s", c.extra.c_str());
        });
        // Only the expanded message is cut: 511 bytes come out as 510, while the text before it
        // and the closing space and newline stay whole. The alert shows the same cut.
        EXPECT_EQ(r.out, "Assertion failed: n > 0; in f (a.cpp#7) " + c.expected + " \n") << c.extra.size();
        ASSERT_EQ(ui::Headless().Shown().size(), 1u);
        EXPECT_EQ(ui::Headless().Shown()[0].message, "Condition: n > 0\n\nIn f\na.cpp#7\n\n" + c.expected)
            << c.extra.size();
    }
    Captured const r = Capture([] { return __VKDebug::AssertBox("ok", "f", "b.cpp", 9, "size %d of %s", 12, "frame"); });
    EXPECT_EQ(r.out, "Assertion failed: ok; in f (b.cpp#9) size 12 of frame \n");
}

TEST_F(VKDebugTest, AnswersFromTheScriptOrTheEnvironment) {
    struct Case {
        char const* env;           // VK_ASSERT_ACTION, or null
        bool queueIgnore;          // a test's scripted answer wins over it
        bool exits;
    } const cases[] = {
        {nullptr, false, false},  {"ignore", false, false}, {"debug", false, false},
        {"bogus", false, false},  {"abort", false, true},   {"abort", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        testsupport::ScopedEnv env("VK_ASSERT_ACTION", c.env);
        // An exit test runs the call in a child process, so the abort ends that child and the loop
        // goes on. The two "abort" rows differ only in the queued Ignore, which makes the second
        // one return.
        if (c.exits) {
            EXPECT_EXIT(__VKDebug::AssertBox("x", "f", "c.cpp", 1, "%s", "env"), testing::ExitedWithCode(1),
                        "");
            continue;
        }
        if (c.queueIgnore) ui::Headless().QueueAnswer(AlertButton::Default);
        // The "debug" row returns only while no tracer is attached; with the tests run in a
        // debugger, it stops there.
        Captured const r = Capture([] { return __VKDebug::AssertBox("x", "f", "c.cpp", 1, "%s", "env"); });
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.out, "Assertion failed: x; in f (c.cpp#1) env \n");
    }
}

TEST_F(VKDebugTest, AbortEndsTheProcessWithStatusOne) {
    // The answer is queued inside the statement so that the child both queues and uses it; nothing
    // is left waiting in the parent.
    EXPECT_EXIT(
        {
            ui::Headless().QueueAnswer(AlertButton::Other);
            __VKDebug::AssertBox("m_nLength >= 0", "f", "d.cpp", 3, "%s", "");
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(VKDebugTest, DebugWithoutATracerLogsAndReturns) {
    // Without a tracer a trap would kill the process with SIGTRAP, so this answer has to come back
    // with 0 like Ignore.
    ui::Headless().QueueAnswer(AlertButton::Alternate);
    Captured const r = Capture([] { return __VKDebug::AssertBox("p", "f", "e.cpp", 4, "%s", ""); });
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(r.err.find("no debugger attached"), std::string::npos) << r.err;
}

TEST_F(VKDebugTest, DebugUnderATracerStopsWithSigtrap) {
    // A child asks its parent to trace it, then answers Debug: the parent
    // sees it stop on SIGTRAP, lets it go on, and it returns normally.
    fflush(stdout);
    fflush(stderr);
    // Text still in the stdio buffers at the fork is copied into the child and could be written
    // twice, hence the flushes before it.
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 77 is this test's own code for a refused ptrace, which the parent turns into a skip.
        // _exit ends the child without the exit handlers it copied from the parent.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
        ui::Headless().QueueAnswer(AlertButton::Alternate);
        int const r = __VKDebug::AssertBox("q", "f", "g.cpp", 5, "%s", "");
        _exit(r == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // This must come before the check for a stop, which would report a refused ptrace as a
    // failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    // If SIGTRAP were passed on, its default action would kill the child, and the second wait
    // would report a signal instead of an exit.
    ASSERT_EQ(ptrace(PTRACE_CONT, pid, nullptr, nullptr), 0);  // the trap is not delivered
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Counts how often a macro evaluates its condition; one that used its argument twice would add 2
// per assertion.
int g_evaluations = 0;
bool Counted(bool v) {
    ++g_evaluations;
    return v;
}

TEST_F(VKDebugTest, AssertMacrosReportOnlyFailuresAndEvaluateOnce) {
    g_evaluations = 0;
    Captured r = Capture([] {
        VK_ASSERT(Counted(true));
        return 0;
    });
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ui::Headless().Shown().empty());
    EXPECT_EQ(g_evaluations, 1);

    // The assertion must stay exactly two lines below this one, because its line number is part of
    // the expected text. A line added between them breaks the test.
    int const line = __LINE__ + 2;
    r = Capture([] {
        VK_ASSERT(Counted(1 + 1 == 3));
        return 0;
    });
    EXPECT_EQ(g_evaluations, 2);
    EXPECT_EQ(r.out.rfind("Assertion failed: Counted(1 + 1 == 3); in ", 0), 0u) << r.out;
    // The file as it lies in the source tree, wherever the tree was built.
    EXPECT_NE(r.out.find(" (Common/tests/VKDebugTest.cpp#" + std::to_string(line) + ")  \n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("AssertMacrosReportOnlyFailuresAndEvaluateOnce"), std::string::npos) << r.out;

    int const frames = 3;
    r = Capture([frames] {
        VK_ASSERT_MSG(frames == 2, "%d frames", frames);
        return 0;
    });
    // The condition is printed as source text and the message with its value, so the line holds
    // both "frames == 2" and "3 frames".
    EXPECT_NE(r.out.find("Assertion failed: frames == 2; in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(") 3 frames \n"), std::string::npos) << r.out;
}

}  // namespace
