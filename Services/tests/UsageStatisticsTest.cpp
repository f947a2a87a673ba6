// The stored and sent forms of the usage statistics, and the worker that
// sends them while renders count use on other threads, against a real HTTP
// server on 127.0.0.1.
#include "Services/UsageStatistics.h"

#include "Services/tests/ServicesFixtures.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace servicestest;
using testsupport::HttpServer;

const char kStatisticsFile[] = "com.varnook.statistics.plist";

std::tm Day(int year, int month, int day)
{
    // The zeroed struct leaves the time of day at midnight. tm counts years from 1900 and months
    // from 0, so Day(2015, 3, 5) holds 115, 2 and 5.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

HttpServer::Reply Answer(int status)
{
    HttpServer::Reply r;
    r.status = status;
    r.body = "thanks";
    return r;
}

class UsageStatisticsTest : public ::testing::Test {
protected:
    // The body runs once every member exists, so the date source can read today through this.
    // Tests that need another site, date or host replace these settings.
    UsageStatisticsTest()
    {
        stats.SetEffectList({VKString("Color Mender"), VKString("Crispen"), VKString("Tone Wash")});
        stats.SetHostName(VKString("Avid Media Composer"));
        stats.SetDateSource([this] { return today; });
        stats.SetSiteAddress(server.Url("/"));
    }
    void Store(char const* effect, char const* days, char const* host, char const* date)
    {
        // The keys are the effect's name with a suffix and nothing between, such as "Crispendays".
        // A failed ASSERT returns from Store only, not from the test that called it, which goes on
        // with the failure recorded.
        const std::string e(effect);
        ASSERT_TRUE(RegistryHelper::SetRegistryKey("Statistics", (e + "days").c_str(), days, kUserDomain));
        ASSERT_TRUE(RegistryHelper::SetRegistryKey("Statistics", (e + "hostname").c_str(), host, kUserDomain));
        ASSERT_TRUE(RegistryHelper::SetRegistryKey("Statistics", (e + "lastdate").c_str(), date, kUserDomain));
    }
    std::string Stored(char const* effect, char const* what) const
    {
        // A key that was never written reads as an empty string, which the tests use to show that
        // an effect was not saved.
        return box.UserValue(kStatisticsFile, (std::string(effect) + what).c_str());
    }

    // Members are destroyed in reverse order, so stats goes first, while the sandbox, the server
    // and the values its callbacks read still exist. Keep stats last.
    Sandbox box;
    HttpServer server;
    // Read by the worker until it ends: declared before the collector.
    std::tm today = Day(2015, 3, 5);
    // The worker's clock as a raw tick count, atomic because a test moves it on while the worker
    // reads it.
    std::atomic<UsageStatistics::Clock::rep> ticks{0};
    std::atomic<int> reads{0};
    UsageStatistics stats;
};

TEST_F(UsageStatisticsTest, TodayIsTheLocalDate)
{
    EXPECT_STREQ(stats.GetTodayDate().ConstData(), "2015.03.05");
    // The last month checks that tm_mon 11 is written as 12; the date above checks that single
    // digits are padded to two.
    today = Day(2026, 12, 31);
    EXPECT_STREQ(stats.GetTodayDate().ConstData(), "2026.12.31");
}

TEST_F(UsageStatisticsTest, ADayIsCountedOncePerCalendarDayForUsedListedEffects)
{
    // A use is only noted here; the stored values change with SaveToRegistry. The second save on
    // the same day must leave the count at 1.
    stats.AddUsageStatistics(VKString("Crispen"), nullptr);
    stats.AddUsageStatistics(VKString("Not Listed"), nullptr);
    stats.SaveToRegistry();
    stats.SaveToRegistry();
    EXPECT_EQ(Stored("Crispen", "days"), "1");
    EXPECT_EQ(Stored("Crispen", "hostname"), "Avid Media Composer");
    EXPECT_EQ(Stored("Crispen", "lastdate"), "2015.03.05");
    EXPECT_EQ(Stored("Color Mender", "days"), "");  // not used
    EXPECT_EQ(Stored("Not Listed", "days"), "");

    // No use is added after the date changes, yet the count goes to 2: a noted use outlasts a save
    // and counts again on the next calendar day. The host name is replaced with the current one.
    today = Day(2015, 3, 6);
    stats.SetHostName(VKString("Other Host"));
    stats.SaveToRegistry();
    EXPECT_EQ(Stored("Crispen", "days"), "2");
    EXPECT_EQ(Stored("Crispen", "hostname"), "Other Host");
    EXPECT_EQ(Stored("Crispen", "lastdate"), "2015.03.06");

    std::map<VKString, UsageData> loaded;
    stats.LoadFromRegistry(loaded);
    // The map has an entry for each of the three listed effects, with 0 days where nothing was
    // stored. The size is checked before operator[] is used, as that would itself add a missing
    // name.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[VKString("Crispen")].days, 2);
    EXPECT_EQ(loaded[VKString("Tone Wash")].days, 0);
}

TEST_F(UsageStatisticsTest, SendingResetsOnlyWhatTheSiteAccepted)
{
    struct Case {
        char const* label;
        int status;  // 0: nothing listens
        bool accepted;
    };
    const Case cases[] = {{"200", 200, true}, {"204", 204, true}, {"500", 500, false}, {"404", 404, false},
                          {"refused", 0, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // A new server for each case keeps its request list to that case, so exactly one request
        // can be expected.
        HttpServer site;
        if (c.status) {
            site.Route("/index.php", Answer(c.status));
            stats.SetSiteAddress(site.Url(""));
        } else {
            stats.SetSiteAddress("http://127.0.0.1:" + std::to_string(testsupport::RefusingPort()));
        }
        // The stored host differs from the one set in the fixture, so the target shows which of
        // them is sent. Its spaces must become %20 and its ampersand %26, or the host would end at
        // the ampersand.
        Store("Color Mender", "3", "Avid Media Composer & Co", "2015.03.01");
        Store("Crispen", "0", "Avid Media Composer", "2015.03.01");
        // Called directly, without the worker, so the request has ended and the stored values can
        // be checked as soon as it returns.
        stats.DoPushToServer();
        if (c.status) {
            const auto requests = site.Requests();
            ASSERT_EQ(requests.size(), 1u);  // days 0 is not sent
            EXPECT_EQ(requests[0].target,
                      "/index.php?option=statistics&effect=Color%20Mender&days=3&host=Avid%20Media%20Composer%20%26%20Co");
        }
        // An accepted count of 3 drops to 0 and takes today's date. After a failure both values
        // stay as stored, so the days are not lost.
        EXPECT_EQ(Stored("Color Mender", "days"), c.accepted ? "0" : "3");
        EXPECT_EQ(Stored("Color Mender", "lastdate"), c.accepted ? "2015.03.05" : "2015.03.01");
    }
}

// Renders keep counting on eight threads while the list is replaced and the
// worker sends to the site; nothing waits for the site.
TEST_F(UsageStatisticsTest, TheWorkerSendsWhileRendersCount)
{
    // The route and the stored count must be in place before the push, as the worker may send at
    // once.
    server.Route("/index.php", Answer(200));
    Store("Tone Wash", "2", "Avid Media Composer", "2015.03.01");
    stats.StartWorker();
    EXPECT_TRUE(stats.WorkerRunning());
    stats.PushToServer();

    const std::vector<VKString> names = {VKString("Color Mender"), VKString("Crispen"), VKString("Tone Wash")};
    // Holds the threads back until all eight exist, so that their calls overlap with each other
    // and with the list changes below.
    std::atomic<bool> go{false};
    std::vector<std::thread> renders;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // stays alive until the joins below.
        renders.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            // Each thread starts at another name, (t + i) % 3, so different effects are counted at
            // the same moment: 16,000 calls in all.
            for (int i = 0; i < 2000; ++i) stats.AddUsageStatistics(names[(t + i) % names.size()], nullptr);
        });
    }
    go = true;
    // Pushes fall at i = 0, 50, 100 and 150. The list is replaced by the same names each time, so
    // uses already noted must survive the replacement.
    for (int i = 0; i < 200; ++i) {
        stats.SetEffectList(names);
        if (i % 50 == 0) stats.PushToServer();
    }
    for (std::thread& t : renders) t.join();

    while (server.Requests().empty()) std::this_thread::yield();
    EXPECT_EQ(server.Requests()[0].target,
              "/index.php?option=statistics&effect=Tone%20Wash&days=2&host=Avid%20Media%20Composer");
    // A use is a mark and not a tally: thousands of calls for an effect still leave 1.
    for (auto const& [name, used] : stats.GetUses()) EXPECT_EQ(used, 1) << name.ConstData();
}

TEST_F(UsageStatisticsTest, ASiteThatNeverAnswersDelaysNeitherRendersNorTheEnd)
{
    HttpServer::Reply hang;
    hang.hang = true;
    server.Route("/index.php", hang);
    Store("Crispen", "1", "Avid Media Composer", "2015.03.01");
    using Clock = std::chrono::steady_clock;
    // A separate object on the heap, so that the test can choose when it ends and time its
    // destructor. The fixture's own worker is not started here.
    auto worker = std::make_unique<UsageStatistics>();
    worker->SetEffectList({VKString("Crispen")});
    worker->SetSiteAddress(server.Url(""));
    worker->SetDateSource([this] { return today; });
    worker->StartWorker();
    worker->PushToServer();
    while (server.Requests().empty()) std::this_thread::yield();
    // The worker is inside its request: renders go on.
    for (int i = 0; i < 1000; ++i) worker->AddUsageStatistics(VKString("Crispen"), nullptr);
    worker->SetEffectList({VKString("Crispen")});
    // Only the destructor is timed; the wait for the request to arrive is over by now.
    const auto start = Clock::now();
    worker.reset();
    const Clock::duration endTook = Clock::now() - start;
    // Ended by cancelling the request, not by its 8-second time-out; the
    // last save counted the day.
    EXPECT_LT(endTook, std::chrono::seconds(UsageStatistics::kRequestTimeoutMs / 1000));
    // The stored 1 was never accepted by the site, so it is not reset, and the use on 2015.03.05
    // adds one to it.
    EXPECT_EQ(Stored("Crispen", "days"), "2");
}

TEST_F(UsageStatisticsTest, TheWorkerSavesOnItsIntervalByItsClock)
{
    using Clock = UsageStatistics::Clock;
    // The time is taken before the read is counted: once a read shows, the
    // worker's first one has its 0, whenever the test moves the clock on.
    stats.SetClock([this] {
        const auto now = ticks.load();
        ++reads;
        return Clock::time_point(Clock::duration(now));
    });
    stats.AddUsageStatistics(VKString("Crispen"), nullptr);
    stats.StartWorker();
    while (reads == 0) std::this_thread::yield();  // the interval started at 0
    // One second past the interval makes a save due without waiting in real time. The cast turns
    // the sum into the clock's own ticks, the unit that ticks holds.
    ticks = std::chrono::duration_cast<Clock::duration>(UsageStatistics::kSaveInterval + std::chrono::seconds(1))
                .count();
    stats.PushToServer();  // wakes the worker, which saves first
    // The date is written last.
    while (Stored("Crispen", "lastdate") != "2015.03.05") std::this_thread::yield();
    EXPECT_EQ(Stored("Crispen", "hostname"), "Avid Media Composer");
}

}  // namespace
