// The tool as a real process on a private queue with intervals of seconds:
// what it reports, when it quits, what it survives and what it leaves alone.
#include "GPUWatch/tests/support/ToolFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace watchtest;

namespace {

constexpr char kIdA[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kIdB[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr double kStartUp = 10;  // seconds a tool may take to come up, sanitizers included

class GPUWatchProcessTest : public ToolFixture {
protected:
    std::unique_ptr<ToolProcess> StartTool(std::vector<EnvChange> extra = {})
    {
        return Start(RB_GPUWATCH_TEST_TOOL, std::move(extra));
    }

    // Sends, waiting while the queue is full.
    void Send(int queue, std::string const& text)
    {
        ASSERT_TRUE(WaitFor([&] { return SendText(queue, text); }, kStartUp)) << text.size() << " bytes";
    }
};

}  // namespace

TEST_F(GPUWatchProcessTest, ACompletedRenderWritesNothing)
{
    auto tool = StartTool();
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    msqid_ds info{};
    ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.mode & 0777, 0600) << "private to the user";

    Send(queue, StartText(kIdA));
    Pause(kReportAge / 4);
    Send(queue, EndText(kIdA));
    double const ended = Now();
    EXPECT_EQ(tool->WaitExit(kIdleLifetime + kStartUp), 0);
    EXPECT_GE(Now() - ended, kIdleLifetime - 0.5) << "quits the idle lifetime after the last message";
    EXPECT_TRUE(WaitForQueueGone(m_key, 1)) << "the queue is removed";
    EXPECT_TRUE(ReportIdentifiers().empty());
}

TEST_F(GPUWatchProcessTest, ARenderThatNeverEndsIsReported)
{
    auto tool = StartTool();
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    Send(queue, StartText(kIdA));
    double const sent = Now();
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_GE(Now() - sent, kReportAge - 0.5);
    ASSERT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    EXPECT_EQ(ReportValue(kIdA, "HostName"), "Avid Media Composer");
    EXPECT_EQ(ReportValue(kIdA, "ProductName"), "Varnook Reel Basics");
    EXPECT_EQ(ReportValue(kIdA, "EffectName"), "Crispen");
    EXPECT_EQ(ReportValue(kIdA, "OccurredTime").size(), 25u);
    EXPECT_EQ(ReportValue(kIdA, "Shown"), "false");
    EXPECT_EQ(tool->WaitExit(kIdleLifetime + kStartUp), 0);
    EXPECT_TRUE(WaitForQueueGone(m_key, 1));
}

TEST_F(GPUWatchProcessTest, MalformedAndOversizedMessagesAreDroppedAndLogged)
{
    auto tool = StartTool();
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    std::string const junk[] = {
        "H;P;E;" + std::string(kIdB),                       // three separators
        "Avid \xFF;P;E;" + std::string(kIdB) + ";1",        // a name that is not UTF-8
        std::string(1017, 'x') + ";P;E;" + kIdB + ";1",     // cut to 1025 bytes
        std::string(1024, 'x'),                             // the largest the tool reads
        std::string(8192, 'x'),                             // the largest the queue takes
    };
    for (std::string const& text : junk)
        Send(queue, text);
    Send(queue, StartText(kIdA));
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp))
        << "messages behind the junk are still read";
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    tool->Signal(SIGTERM);
    EXPECT_EQ(tool->WaitExit(kStartUp), 0);

    std::string const log = Output();
    for (char const* line : {"dropped a message of 42 bytes: fewer than four ';'",
                             "dropped a message of 49 bytes: a name that is not UTF-8 text",
                             "dropped a message of 1025 bytes: size not between 1 and 1024 bytes",
                             "dropped a message of 1024 bytes: fewer than four ';'"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(GPUWatchProcessTest, RandomMessagesNeitherCrashNorReport)
{
    auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> small(8, 300);
    std::uniform_int_distribution<int> large(1000, 8192);
    for (int i = 0; i < 2000; ++i) {
        std::string text(static_cast<std::size_t>(i % 4 == 0 ? large(random) : small(random)), '\0');
        for (char& c : text)
            c = static_cast<char>(i % 2 ? byte(random) : ";;;;abc1\x80\xff"[byte(random) % 10]);
        // Never a start the tool should report: the host holds a control
        // character; and the type word the queue needs, positive.
        text[0] = '\x01';
        text[7] = static_cast<char>(text[7] & 0x7F);
        Send(queue, text);
    }
    Send(queue, StartText(kIdA));
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    EXPECT_FALSE(tool->WaitExit(0).has_value()) << "still running";
    tool->Signal(SIGTERM);
    EXPECT_EQ(tool->WaitExit(kStartUp), 0);
}

TEST_F(GPUWatchProcessTest, StopSignalsRemoveTheQueue)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
        ASSERT_GE(WaitForQueue(m_key, kStartUp), 0);
        tool->Signal(signal);
        EXPECT_EQ(tool->WaitExit(kStartUp), 0);
        EXPECT_TRUE(WaitForQueueGone(m_key, 1));
    }
}

TEST_F(GPUWatchProcessTest, ASecondToolLeavesTheQueueToTheFirst)
{
    auto first = StartTool();
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    auto second = StartTool();
    EXPECT_EQ(second->WaitExit(kStartUp), 0);
    EXPECT_EQ(msgget(m_key, 0), queue) << "the first tool's queue stays";
    EXPECT_FALSE(first->WaitExit(0).has_value());
    Send(queue, StartText(kIdA));
    EXPECT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->WaitExit(kStartUp), 0);
}

TEST_F(GPUWatchProcessTest, ALeftQueueIsAdoptedAndDrained)
{
    int const left = msgget(m_key, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(left, 0);
    Send(left, StartText(kIdA));
    Send(left, StartText(kIdB));
    Send(left, EndText(kIdB));
    auto tool = StartTool();
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    EXPECT_EQ(tool->WaitExit(kIdleLifetime + kStartUp), 0);
    EXPECT_TRUE(WaitForQueueGone(m_key, 1));
}

TEST_F(GPUWatchProcessTest, AQueueRemovedUnderTheToolEndsIt)
{
    auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    ASSERT_EQ(msgctl(queue, IPC_RMID, nullptr), 0);
    EXPECT_EQ(tool->WaitExit(kStartUp), 0) << "does not linger on a dead queue";
    EXPECT_NE(Output().find("the queue went away"), std::string::npos) << Output();
}

TEST_F(GPUWatchProcessTest, WithoutAUsableKeyNothingIsOpened)
{
    for (char const* key : {"off", "0", "0x"}) {
        SCOPED_TRACE(key);
        auto tool = StartTool({{GPUWatching::kGPUWatchKeyVariable, std::string(key)}});
        EXPECT_EQ(tool->WaitExit(kStartUp), 255);
    }
}

TEST_F(GPUWatchProcessTest, AQueueNotTheUsersAloneIsLeftAlone)
{
    for (gltest::ForeignQueue const& kind : gltest::ForeignQueue::Kinds()) {
        SCOPED_TRACE(kind.what);
        int const queue = gltest::MakeQueue(m_key, kind, {StartText(kIdA)});
        ASSERT_GE(queue, 0);
        auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
        EXPECT_TRUE(WaitFor([&] { return Output().find("left alone") != std::string::npos; }, kStartUp)) << Output();
        EXPECT_FALSE(tool->WaitExit(0).has_value()) << "the tool runs, on a queue of its own";
        tool->Signal(SIGTERM);
        EXPECT_EQ(tool->WaitExit(kStartUp), 0);
        EXPECT_EQ(msgget(m_key, 0), queue) << "neither removed";
        msqid_ds after{};
        ASSERT_EQ(msgctl(queue, IPC_STAT, &after), 0);
        EXPECT_EQ(after.msg_qnum, 1u) << "nor read";
        msgctl(queue, IPC_RMID, nullptr);
    }
}
