// The GPU watch sender through real System V queues: the message byte for
// byte, starting the tool when the queue is absent, and never blocking.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "Common/OpenGLHelpers/GPUWatchProtocol.h"
#include "Common/OpenGLHelpers/tests/support/ForeignQueue.h"
#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

// The environment of the test process, handed to posix_spawn so the child inherits it. POSIX
// leaves it to the program to declare this variable.
extern char** environ;

using GPUWatching::GPUWatchHelper;
using gltest::WatchQueue;
namespace Testing = GPUWatching::GPUWatchTesting;
namespace fs = std::filesystem;

namespace {

// A fixed identifier of 36 characters, so the expected texts can be written out in full.
constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The waits the sender asks for, in nanoseconds and in order. RecordSleep returns at once, so the
// tests see how long a wait would have been without spending it.
std::vector<long> g_sleeps;
void RecordSleep(long ns) { g_sleeps.push_back(ns); }

// A clock in seconds that moves only when a test moves it. It is not set back between tests, so
// only differences between its values mean anything.
double g_now = 1000;
double FakeNow() { return g_now; }

class GPUWatchHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sleeps.clear();
        // Reset comes before the hooks are set, so that a state left by an earlier test is gone
        // and the new hooks stay.
        Testing::Reset();
        Testing::SetSleepFunction(RecordSleep);
        // An engine location with no tool beside it, unless a test puts one.
        Testing::SetEngineImagePath((m_dir / "ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
    }
    void TearDown() override { Testing::Reset(); }

    // Puts an executable where the sender looks for the tool.
    std::string InstallTool(char const* from)
    {
        // The app lies next to ReelBasicsMac.bundle, the engine bundle SetUp names in the same
        // directory.
        fs::path const tool = fs::path(m_dir.path()) / "GPUWatch.app/Contents/MacOS/GPUWatch";
        fs::create_directories(tool.parent_path());
        fs::copy_file(from, tool, fs::copy_options::overwrite_existing);
        // Replaces whatever permissions the copy brought along, so the owner can run it.
        fs::permissions(tool, fs::perms::owner_all);
        return tool.string();
    }

    testsupport::TempDir m_dir;
};

// Removes a queue the stub tool created under a test key, and waits for the
// stub, which runs until then, to end.
struct QueueRemover {
    key_t key;
    ~QueueRemover()
    {
        // Without IPC_CREAT this only looks the queue up, so a stub that made none leaves nothing
        // to remove.
        int const id = msgget(key, 0);
        if (id >= 0)
            msgctl(id, IPC_RMID, nullptr);
        // Waits 500 times 10 ms at most, so a stub that does not end holds up the test for about 5
        // seconds and no longer.
        for (int i = 0; i < 500 && GPUWatchHelper::IsToolRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

}  // namespace

TEST(GPUWatchMessageText, FieldsAreJoinedAndBounded)
{
    using GPUWatching::GPUWatchRenderFinished;
    using GPUWatching::GPUWatchRenderStarted;
    std::string const longName(300, 'n');
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9";
    // A null field becomes an empty one and keeps its semicolon. Names are cut at 255 bytes. The
    // accented name has 2 bytes per character, so byte 255 would be the first half of the 128th;
    // the cut goes back to 254 bytes, which are 127 whole characters.
    struct Case {
        char const* host;
        char const* product;
        char const* effect;
        GPUWatching::GPUWatchMessageType type;
        std::string expected;
    } const cases[] = {
        {nullptr, "P", "E", GPUWatchRenderFinished, std::string(";P;E;") + kId + ";2"},
        {"Avid Media Composer", "Varnook Reel Basics", "Crispen", GPUWatchRenderStarted,
         std::string("Avid Media Composer;Varnook Reel Basics;Crispen;") + kId + ";1"},
        {nullptr, nullptr, nullptr, GPUWatchRenderStarted, std::string(";;;") + kId + ";1"},
        {longName.c_str(), "P", longName.c_str(), GPUWatchRenderStarted,
         std::string(255, 'n') + ";P;" + std::string(255, 'n') + ";" + kId + ";1"},
        // Cut before the character that would not fit whole.
        {accents.c_str(), "P", "E", GPUWatchRenderStarted, accents.substr(0, 254) + ";P;E;" + kId + ";1"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(GPUWatchHelper::BuildMessageText(c.host, c.product, c.effect, kId, c.type), c.expected);
    // 5 characters of \";P;E;\", 36 of identifier and 2 of \";2\" make 43.
    EXPECT_EQ(GPUWatchHelper::BuildMessageText(nullptr, "P", "E", kId, GPUWatchRenderFinished).size(), 43u);
}

TEST_F(GPUWatchHelperTest, MessageArrivesByteForByteAsTheToolReadsIt)
{
    WatchQueue queue;
    ASSERT_GE(queue.Id(), 0);
    Testing::SetQueueKey(queue.Key());

    ASSERT_TRUE(GPUWatchHelper::SendMessageToGPUWatch(nullptr, "P", "E", kId, GPUWatching::GPUWatchRenderFinished));
    ASSERT_TRUE(GPUWatchHelper::SendMessageToGPUWatch("Avid Media Composer", "Varnook Reel Basics", "Crispen", kId,
                                                      GPUWatching::GPUWatchRenderStarted));
    std::vector<gltest::WatchMessage> const got = queue.Drain();
    ASSERT_EQ(got.size(), 2u);

    std::string const first = std::string(";P;E;") + kId + ";2";
    EXPECT_EQ(got[0].text, first);
    EXPECT_EQ(got[0].text.size(), 43u);
    // The size given to msgsnd does not count the type word, in which the first 8 text bytes
    // travel. The body received reaches 8 bytes past the text, and these have to be zeros, not
    // stray memory.
    EXPECT_EQ(got[0].tail, std::string(8, '\0')) << "the body ends with the buffer's zeros";
    // The type word is the first 8 text bytes, little-endian.
    long firstEight = 0;
    // The first 8 bytes are \";P;E;0f8\". The copy relies on long being 8 bytes, as it is on
    // 64-bit Linux, and the lowest byte is then the first character.
    std::memcpy(&firstEight, first.data(), 8);
    EXPECT_EQ(got[0].type, firstEight);
    EXPECT_EQ(firstEight & 0xFF, ';') << "little-endian";
    EXPECT_EQ(got[1].text, std::string("Avid Media Composer;Varnook Reel Basics;Crispen;") + kId + ";1");
    EXPECT_EQ(got[1].tail, std::string(8, '\0'));
    EXPECT_TRUE(g_sleeps.empty()) << "with the queue present nothing is started or awaited";
}

TEST_F(GPUWatchHelperTest, AHighEighthByteIsRefusedByTheQueue)
{
    WatchQueue queue;
    Testing::SetQueueKey(queue.Key());
    // The name has seven ASCII letters, so 0xC3 is byte 8 and becomes the top byte of the
    // little-endian type word. That sets the sign bit, and msgsnd refuses a type that is not
    // positive. The send has to report this as false.
    EXPECT_FALSE(GPUWatchHelper::SendMessageToGPUWatch("ABCDEFG\xC3\xA9", "P", "E", kId,
                                                       GPUWatching::GPUWatchRenderStarted));
    EXPECT_TRUE(queue.Drain().empty());
}

TEST_F(GPUWatchHelperTest, AFullQueueAnswersFalseWithoutWaiting)
{
    WatchQueue queue;
    Testing::SetQueueKey(queue.Key());
    char filler[1024] = {'x'};
    // Overwrites the 'x', and with the zeros behind it the type word reads as 1, a type msgsnd
    // accepts.
    filler[0] = 1;
    int sent = 0;
    while (msgsnd(queue.Id(), filler, 512, IPC_NOWAIT) == 0)
        ++sent;
    // EAGAIN tells that the loop ended because the queue is full and not through some other error,
    // which would make the rest of the test meaningless.
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_GT(sent, 0);

    // A blocking send would hang here until the queue is removed at the end.
    auto result = std::async(std::launch::async, [] {
        return GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted);
    });
    // The send runs on its own thread so that one that blocks shows up as a timeout here.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(result.get());
}

TEST_F(GPUWatchHelperTest, SwitchedOffNothingIsSentOrAwaited)
{
    WatchQueue queue;
    testsupport::ScopedEnv const off(GPUWatching::kGPUWatchKeyVariable, "off");
    // The tool is put in place although it must not run: with nothing to start, the missing marker
    // would prove nothing.
    std::string const tool = InstallTool(RB_GPUWATCH_STUB);
    std::string const marker = m_dir / "marker";
    testsupport::ScopedEnv const markerEnv("GPUWATCH_STUB_MARKER", marker.c_str());
    EXPECT_FALSE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted));
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_FALSE(fs::exists(marker)) << "no tool started";

    // A test's own key reaches the sender through the same variable.
    fs::remove(tool);
    // Set while the first value is still in scope. The two are undone in reverse order, so the
    // variable ends up as it was before the test. The key is passed as decimal text.
    testsupport::ScopedEnv const key(GPUWatching::kGPUWatchKeyVariable, std::to_string(queue.Key()).c_str());
    EXPECT_TRUE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted));
    EXPECT_EQ(queue.Drain().size(), 1u);
}

TEST_F(GPUWatchHelperTest, AbsentQueueWithoutToolWaitsOnceAndFails)
{
    Testing::SetQueueKey(gltest::UnusedQueueKey());
    EXPECT_FALSE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted));
    // Comparing the whole list checks the number of waits and their length together.
    EXPECT_EQ(g_sleeps, std::vector<long>{100000000}) << "one wait of 100 ms, then one retry";
}

TEST_F(GPUWatchHelperTest, AToolThatDoesNotComeIsWaitedForOnceAMinute)
{
    Testing::SetClockFunction(FakeNow);
    key_t const key = gltest::UnusedQueueKey();
    Testing::SetQueueKey(key);
    auto send = [] {
        return GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted);
    };
    // The clock moves one second per send, so the twelve sends fall within 11 seconds of the
    // first, well inside the minute.
    for (int render = 0; render < 12; ++render) {
        EXPECT_FALSE(send());
        g_now += 1;
    }
    EXPECT_EQ(g_sleeps, std::vector<long>{100000000}) << "the renders after the first go on at once";

    // The clock is now 12 + 60 = 72 seconds past the first wait, so the sender may look for the
    // tool again.
    g_now += 60;
    EXPECT_FALSE(send());
    EXPECT_EQ(g_sleeps.size(), 2u) << "a minute later the tool is looked for again";

    // A queue that comes meanwhile is used at once.
    g_now += 1;
    // IPC_EXCL makes this fail if the key has been taken meanwhile, and 0600 keeps the queue to
    // the user, without which the sender would not use it.
    int const queue = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(queue, 0);
    EXPECT_TRUE(send());
    msgctl(queue, IPC_RMID, nullptr);
    // Still two waits: the pause after a missing tool holds back the waiting, not the look at the
    // queue.
    EXPECT_EQ(g_sleeps.size(), 2u);
}

TEST_F(GPUWatchHelperTest, AQueueNotTheUsersAloneGetsNothing)
{
    WatchQueue own;
    for (gltest::ForeignQueue const& kind : gltest::ForeignQueue::Kinds()) {
        SCOPED_TRACE(kind.what);
        g_sleeps.clear();
        // SetUp runs once per test, not once per kind, so each round clears the sender and sets
        // its hooks again. Otherwise a wait remembered from one kind could change what happens
        // with the next.
        Testing::Reset();
        Testing::SetSleepFunction(RecordSleep);
        Testing::SetEngineImagePath((m_dir / "ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
        key_t const key = gltest::UnusedQueueKey();
        int const foreign = gltest::MakeQueue(key, kind);
        ASSERT_GE(foreign, 0);
        // The support library's remover, which takes a queue identifier, not the one above, which
        // takes a key.
        gltest::QueueRemover const remover{foreign};
        Testing::SetQueueKey(key);
        EXPECT_FALSE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted));
        msqid_ds info{};
        ASSERT_EQ(msgctl(foreign, IPC_STAT, &info), 0);
        // The answer of false alone would not show that the queue stayed empty, so the kernel's
        // own message count is read.
        EXPECT_EQ(info.msg_qnum, 0u);
    }
    // The user's own, made private, gets the messages.
    Testing::SetQueueKey(own.Key());
    // The counter-check: the same call succeeds on a private queue, so the refusals above are due
    // to the kind of queue.
    EXPECT_TRUE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted));
    EXPECT_EQ(own.Drain().size(), 1u);
}

TEST_F(GPUWatchHelperTest, AbsentQueueStartsTheToolBesideTheEngineOnce)
{
    if (GPUWatchHelper::IsToolRunning())
        GTEST_SKIP() << "a GPU watch tool already runs on this machine";
    key_t const key = gltest::UnusedQueueKey();
    // Declared ahead of the checks so that it also runs when an ASSERT leaves the test early.
    // Removing the queue is what makes the stub end.
    QueueRemover const remover{key};
    Testing::SetQueueKey(key);
    InstallTool(RB_GPUWATCH_STUB);
    std::string const marker = m_dir / "marker";
    testsupport::ScopedEnv const markerEnv("GPUWATCH_STUB_MARKER", marker.c_str());
    // The stub is started by the sender, not by the test, so its key, marker and lock path can
    // only reach it through the environment. They have to be set before the first send.
    testsupport::ScopedEnv const keyEnv("GPUWATCH_STUB_KEY", std::to_string(key).c_str());
    testsupport::ScopedEnv const lockEnv("GPUWATCH_STUB_LOCK", GPUWatching::ToolLockPath(key, true).c_str());

    // The retry's answer depends on how fast the tool comes up; the start
    // itself is what counts.
    GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderStarted);
    // One wait is made whether or not the stub was quick enough for the retry to succeed.
    EXPECT_EQ(g_sleeps.size(), 1u);
    // The tool creates the marker before it writes its line: wait for the line.
    for (int i = 0; i < 1000 && testsupport::ReadFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << "the tool was not started";
    EXPECT_EQ(testsupport::ReadFile(marker), "started\n");

    // Now the queue exists and the tool runs: the next message goes straight
    // in and starts nothing.
    g_sleeps.clear();
    EXPECT_TRUE(GPUWatchHelper::SendMessageToGPUWatch("H", "P", "E", kId, GPUWatching::GPUWatchRenderFinished));
    EXPECT_TRUE(g_sleeps.empty());
    // Gives a second stub, if one had been started by mistake, time to write to the marker before
    // it is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(testsupport::ReadFile(marker), "started\n") << "started once";
}

TEST_F(GPUWatchHelperTest, TheToolIsSoughtBesideTheEngineBundle)
{
    Testing::SetEngineImagePath("/opt/Varnook/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac");
    // The last four parts of the engine path, from the bundle's name on, are dropped, which leaves
    // /opt/Varnook, and the tool's path is added to that.
    EXPECT_EQ(GPUWatchHelper::ToolPath(), "/opt/Varnook/GPUWatch.app/Contents/MacOS/GPUWatch");
    // More than 5000 characters is beyond Linux's PATH_MAX of 4096. The answer is an empty path
    // and not one cut short, which could name some other file.
    Testing::SetEngineImagePath((std::string("/") + std::string(5000, 'd') + "/a/b/c/d").c_str());
    EXPECT_EQ(GPUWatchHelper::ToolPath(), "") << "a path too long is refused";

    // By default the image that holds the sender: here the test program.
    Testing::SetEngineImagePath(nullptr);
    // Both sides are made canonical, since one may go through links and the other is itself a link
    // in /proc.
    EXPECT_EQ(fs::canonical(Testing::EngineImagePath()), fs::canonical("/proc/self/exe"));
}

TEST_F(GPUWatchHelperTest, ARunningToolIsFoundInProc)
{
    if (GPUWatchHelper::IsToolRunning())
        GTEST_SKIP() << "a GPU watch tool already runs on this machine";
    // A copy of sleep under the tool's name and place is enough to be taken for the tool. The 30
    // seconds limit its life if the test does not get to kill it.
    std::string const tool = InstallTool("/bin/sleep");
    char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ), 0);
    bool found = false;
    // The new process may not have become visible under its own path when posix_spawn returns, so
    // it is looked for up to 500 times, 10 ms apart.
    for (int i = 0; i < 500 && !found; ++i) {
        found = GPUWatchHelper::IsToolRunning();
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A test's pretend engine sees only the tool beside it; the engine
    // itself sees any.
    Testing::SetEngineImagePath("/elsewhere/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac");
    bool const foundElsewhere = GPUWatchHelper::IsToolRunning();
    // A null path goes back to the real image of the sender, which is the case in which any
    // running tool counts.
    Testing::SetEngineImagePath(nullptr);
    bool const foundByAnyEngine = GPUWatchHelper::IsToolRunning();
    Testing::SetEngineImagePath((m_dir / "ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
    // The three answers are kept in variables and checked only after the child is gone, so a
    // failed check cannot leave it running.
    kill(pid, SIGKILL);
    // A killed child stays listed in /proc until its parent has waited for it, so this has to come
    // before the last check that no tool runs.
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(found);
    EXPECT_FALSE(foundElsewhere);
    EXPECT_TRUE(foundByAnyEngine);
    EXPECT_FALSE(GPUWatchHelper::IsToolRunning());
}
