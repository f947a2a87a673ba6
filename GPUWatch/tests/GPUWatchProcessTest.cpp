// The tool as a real process on a private queue with intervals of seconds:
// what it reports, when it quits, what it survives and what it leaves alone.
#include "GPUWatch/ToolLock.h"
#include "GPUWatch/tests/support/ToolFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace watchtest;

namespace {

// Runs the tool as a child process and watches it from outside, through the System V message queue
// on the fixture's key, the reports it writes, its output and its exit status. A test starts a
// tool, waits for the queue to appear, sends start and end texts for render ids on it, and checks
// what was reported and what became of the queue. The queue belongs to the kernel, not to a
// process, so some tests make it before a tool exists or use it after one has gone. Upper time
// limits include kStartUp, so a slow machine does not fail them.
constexpr char kIdA[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kIdB[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr double kStartUp = 10;  // seconds a tool may take to come up, sanitizers included

class GPUWatchProcessTest : public ToolFixture {
protected:
    // The changes in extra apply to the environment of this one tool. The caller keeps the
    // returned handle for as long as it signals the process or waits for it.
    std::unique_ptr<ToolProcess> StartTool(std::vector<EnvChange> extra = {})
    {
        return Start(RB_GPUWATCH_TEST_TOOL, std::move(extra));
    }

    // Sends, waiting while the queue is full.
    void Send(int queue, std::string const& text)
    {
        // SendText is tried again until it succeeds or kStartUp seconds have passed. A failed
        // ASSERT here returns from Send only; the calling test goes on with the failure recorded.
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
    // A quarter of the report age, so that the end arrives well before the start is old enough to
    // be reported.
    Pause(kReportAge / 4);
    Send(queue, EndText(kIdA));
    // Read once the send has returned, by which time the tool may already have the message. The
    // half second taken off the lower bound below allows for that.
    double const ended = Now();
    EXPECT_EQ(tool->WaitExit(kIdleLifetime + kStartUp), 0);
    EXPECT_GE(Now() - ended, kIdleLifetime - 0.5) << "quits the idle lifetime after the last message";
    EXPECT_TRUE(WaitForQueueGone(m_key, 1)) << "the queue is removed";
    // Looked at only after the tool has exited, when no late report can follow.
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
    // An ASSERT, as the lines below look up fields of this very report.
    ASSERT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    // StartText was given nothing but the id, so these names are the ones it fills in by itself.
    EXPECT_EQ(ReportValue(kIdA, "HostName"), "Avid Media Composer");
    EXPECT_EQ(ReportValue(kIdA, "ProductName"), "Varnook Reel Basics");
    EXPECT_EQ(ReportValue(kIdA, "EffectName"), "Crispen");
    // The time differs from run to run, so only its length is checked.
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
    // The sizes match the log lines expected below. The first text is 6 + 36 = 42 bytes; the
    // second is 6 for the host, 5 for ';P;E;', 36 for the id and 2 for ';1', 49 in all. The third
    // is 1017 + 5 + 36 + 2 = 1060 bytes, over the limit of 1024, and is logged with the 1025 bytes
    // it was cut to.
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

    // Read after the exit, when the tool can add nothing more.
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
    // The fixed seed gives the same messages on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> byte(0, 255);
    // At least 8 bytes, so that text[7] below exists.
    std::uniform_int_distribution<int> small(8, 300);
    // Sizes on both sides of the tool's limit of 1024 bytes, up to the largest the queue takes.
    std::uniform_int_distribution<int> large(1000, 8192);
    for (int i = 0; i < 2000; ++i) {
        // Every fourth message is large. Those have an even i, so they are filled from the ten
        // characters below, four of them separators, which gives many texts with enough ';' to get
        // past a count of them. Odd ones are small and take any byte value.
        std::string text(static_cast<std::size_t>(i % 4 == 0 ? large(random) : small(random)), '\0');
        for (char& c : text)
            c = static_cast<char>(i % 2 ? byte(random) : ";;;;abc1\x80\xff"[byte(random) % 10]);
        // Never a start the tool should report: the host holds a control
        // character; and the type word the queue needs, positive.
        text[0] = '\x01';
        // The first eight bytes travel as the message's type, a long that msgsnd refuses unless it
        // is positive. With the lowest byte first, text[7] holds the sign bit, cleared here, and
        // the 1 in text[0] keeps the value from being zero. A refused message would make Send
        // retry until its time is up.
        text[7] = static_cast<char>(text[7] & 0x7F);
        Send(queue, text);
    }
    Send(queue, StartText(kIdA));
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    // Exactly one id, so none of the 2000 random messages led to a report.
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    // With a limit of 0 this looks once, without waiting; no value means that the process has not
    // ended.
    EXPECT_FALSE(tool->WaitExit(0).has_value()) << "still running";
    tool->Signal(SIGTERM);
    EXPECT_EQ(tool->WaitExit(kStartUp), 0);
}

TEST_F(GPUWatchProcessTest, StopSignalsRemoveTheQueue)
{
    // Each round starts a new tool on the same key, so a queue left by one signal would be found
    // by the next round's wait.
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
    // The second tool starts only once this queue is there, which settles which of the two is
    // first.
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    auto second = StartTool();
    EXPECT_EQ(second->WaitExit(kStartUp), 0);
    // Without IPC_CREAT msgget only looks the key up. The same id shows that the queue was not
    // removed and made again.
    EXPECT_EQ(msgget(m_key, 0), queue) << "the first tool's queue stays";
    EXPECT_FALSE(first->WaitExit(0).has_value());
    Send(queue, StartText(kIdA));
    EXPECT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->WaitExit(kStartUp), 0);
}

TEST_F(GPUWatchProcessTest, ALeftQueueIsAdoptedAndDrained)
{
    // IPC_EXCL makes this fail if the key already has a queue, so the tool finds just what is sent
    // here.
    int const left = msgget(m_key, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(left, 0);
    Send(left, StartText(kIdA));
    Send(left, StartText(kIdB));
    // The second render is complete before any tool runs. Only the first may be reported, although
    // both starts are equally old.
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
    // Removal takes effect at once, even while another process uses the queue; later calls on the
    // id fail.
    ASSERT_EQ(msgctl(queue, IPC_RMID, nullptr), 0);
    EXPECT_EQ(tool->WaitExit(kStartUp), 0) << "does not linger on a dead queue";
    EXPECT_NE(Output().find("the queue went away"), std::string::npos) << Output();
}

TEST_F(GPUWatchProcessTest, WithoutAUsableKeyNothingIsOpened)
{
    // A word, a zero and a prefix without digits. Zero is IPC_PRIVATE, with which msgget makes a
    // new queue on each call, so no sender could find it by key.
    for (char const* key : {"off", "0", "0x"}) {
        SCOPED_TRACE(key);
        auto tool = StartTool({{GPUWatching::kGPUWatchKeyVariable, std::string(key)}});
        // Not the 0 of a clean stop, or of a tool that leaves the queue to another.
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
        // Waited for first, since a queue the tool has not yet looked at would pass the checks
        // below as well.
        EXPECT_TRUE(WaitFor([&] { return Output().find("left alone") != std::string::npos; }, kStartUp)) << Output();
        EXPECT_FALSE(tool->WaitExit(0).has_value()) << "the tool runs, on a queue of its own";
        tool->Signal(SIGTERM);
        EXPECT_EQ(tool->WaitExit(kStartUp), 0);
        EXPECT_EQ(msgget(m_key, 0), queue) << "neither removed";
        msqid_ds after{};
        ASSERT_EQ(msgctl(queue, IPC_STAT, &after), 0);
        EXPECT_EQ(after.msg_qnum, 1u) << "nor read";
        // The tool must leave this queue, so the test removes it and frees the key for the next
        // kind.
        msgctl(queue, IPC_RMID, nullptr);
    }
}

TEST_F(GPUWatchProcessTest, OneToolServesTheUserWhateverTheRuntimeFolder)
{
    // A desktop session's runtime folder, none (cron, su), and another one
    // (a second session).
    std::string const session = m_dir / "session";
    std::string const other = m_dir / "other-session";
    for (std::string const& folder : {session, other})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::optional<std::string> const runtimes[] = {session, std::nullopt, other};

    EnvChange const longLived{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")};
    auto first = StartTool({longLived, {"XDG_RUNTIME_DIR", runtimes[0]}});
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    std::vector<std::unique_ptr<ToolProcess>> others;  // kept to the end, should they run
    for (auto const& runtime : runtimes) {
        SCOPED_TRACE(runtime.value_or("no runtime folder"));
        // Set in this process too: the two checks below run here, as a sender would, while the
        // tool gets its value through its own changes.
        testsupport::ScopedEnv const env("XDG_RUNTIME_DIR", runtime ? runtime->c_str() : nullptr);
        others.push_back(StartTool({longLived, {"XDG_RUNTIME_DIR", runtime}}));
        EXPECT_EQ(others.back()->WaitExit(kStartUp), 0) << "left to the running tool";
        EXPECT_EQ(GPUWatching::QueueUse(m_key).Queue(), queue) << "the sender finds it";
        EXPECT_TRUE(GPUWatching::ProbeToolLock(m_key) == GPUWatching::ToolLockState::Held);
    }
    EXPECT_FALSE(first->WaitExit(0).has_value());

    // Six finished renders, each end a few polls after its start (so that
    // two tools would each take some), then one that never ends: once it is
    // reported, a finished one would have been too.
    for (int render = 0; render < 6; ++render) {
        // Adding 10 keeps the ending at two digits, 10 to 15, so each id has the usual 36
        // characters.
        std::string const id = "00000000-0000-4000-8000-0000000000" + std::to_string(10 + render);
        Send(queue, StartText(id));
        Pause(0.05);
        Send(queue, EndText(id));
    }
    Send(queue, StartText(kIdA));
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    first->Signal(SIGTERM);
    EXPECT_EQ(first->WaitExit(kStartUp), 0);
}

TEST_F(GPUWatchProcessTest, AQueueASenderHoldsIsLeftForTheNextTool)
{
    auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
    int const queue = WaitForQueue(m_key, kStartUp);
    ASSERT_GE(queue, 0);
    {
        // A sender between its look at the queue and its send, as the tool
        // is told to stop.
        GPUWatching::QueueUse const use(m_key);
        ASSERT_FALSE(use.Refused());
        ASSERT_EQ(use.Queue(), queue);
        tool->Signal(SIGTERM);
        EXPECT_EQ(tool->WaitExit(kStartUp), 0);
        EXPECT_NE(Output().find("a sender keeps the queue"), std::string::npos) << Output();
        EXPECT_EQ(msgget(m_key, 0), queue) << "not removed under the sender";
        // The tool has exited, so this start waits in the queue with no reader. The hold ends with
        // the block, before the next tool starts, which can then remove the queue when it quits.
        Send(use.Queue(), StartText(kIdA));
    }
    // The next tool adopts it, with the render.
    auto next = StartTool();
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    EXPECT_EQ(next->WaitExit(kIdleLifetime + kStartUp), 0);
    EXPECT_TRUE(WaitForQueueGone(m_key, 1));
}

TEST_F(GPUWatchProcessTest, KilledToolsOnAQueueOfNoKeyLeaveAtMostOne)
{
    // The key taken, so that each tool serves a queue of no key.
    gltest::ForeignQueue const open{"made by the user, open to all", geteuid(), geteuid(), 0666};
    int const foreign = gltest::MakeQueue(m_key, open);
    ASSERT_GE(foreign, 0);
    gltest::QueueRemover const remover{foreign};
    std::string const lockFile = GPUWatching::ToolLock::Path(m_key);
    // A queue of no key cannot be found with msgget, so its id is read from the lock file, afresh
    // on each call. A negative result means there is no id yet.
    auto served = [&] { return GPUWatching::ToolLockQueue(testsupport::ReadFile(lockFile).c_str()); };
    std::vector<int> queues;
    // Counts the recorded queues that still exist as the user's own queues of no key.
    auto left = [&] {
        return std::count_if(queues.begin(), queues.end(),
                             [](int queue) { return GPUWatching::IsOwnQueueOfKey(queue, IPC_PRIVATE); });
    };

    for (int round = 0; round < 20; ++round) {
        auto tool = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
        // The file may still be there from the tool killed in the round before, so the wait also
        // asks that this round's tool holds the lock.
        ASSERT_TRUE(WaitFor([&] { return LockHolder(lockFile) == tool->Pid() && served() >= 0; }, kStartUp));
        queues.push_back(served());
        ASSERT_NE(queues.back(), foreign);
        if (round == 19) {
            // A render under way, which the killed tool never received.
            ASSERT_TRUE(tool->Stop());
            // The stopped tool cannot receive this, so it is still in the queue when the kill
            // comes.
            Send(queues.back(), StartText(kIdA));
        }
        // SIGKILL cannot be caught and ends even a stopped process, so the tool has no chance to
        // remove its queue.
        tool->Signal(SIGKILL);
        EXPECT_EQ(tool->WaitExit(kStartUp), -SIGKILL);
        // Each tool's queue outlives it, so a new tool has to deal with the one before: after
        // round 0 one queue may be left, and after round 19 still no more than one, not twenty.
        EXPECT_LE(left(), 1) << "after " << round + 1 << " killed tools";
    }

    // The next takes over the last one's render, and a clean stop leaves
    // none.
    auto last = StartTool({{GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}});
    ASSERT_TRUE(WaitFor([] { return !ReportIdentifiers().empty(); }, kReportAge + kStartUp));
    EXPECT_EQ(ReportIdentifiers(), std::vector<std::string>{kIdA});
    last->Signal(SIGTERM);
    EXPECT_EQ(last->WaitExit(kStartUp), 0);
    // Zero here, where a killed tool is allowed one: the last tool was asked to stop and could
    // tidy up.
    EXPECT_EQ(left(), 0);
}
