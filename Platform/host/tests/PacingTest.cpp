// The pacing of a user's actions in an effect's controls: a second action on
// the control just used waits out the gap, others go at once. Time comes
// from the test's own clock, which a wait moves on.
#include "Platform/host/Pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using avxhost::ActionPacer;

constexpr acfUID kInfo = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr acfUID kPreset = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};

struct FakeTime {
    double now = 100.0;
    std::vector<double> waits;
    // A wait that ends early once, as a signal would end it.
    bool interrupt = false;

    ActionPacer Pacer()
    {
        return ActionPacer([this] { return now; },
                           [this](double seconds) {
                               waits.push_back(seconds);
                               now += interrupt ? seconds / 2 : seconds;
                               interrupt = false;
                           });
    }
};

double Sum(std::vector<double> const& waits)
{
    double sum = 0.0;
    for (double w : waits)
        sum += w;
    return sum;
}

TEST(ActionPacer, ASecondActionOnOneControlWaitsOutTheGap)
{
    FakeTime time;
    ActionPacer pacer = time.Pacer();
    pacer.Before(kPreset);
    pacer.After(kPreset);
    EXPECT_TRUE(time.waits.empty()) << "the first action goes at once";

    time.now += 0.1;
    pacer.Before(kPreset);
    EXPECT_NEAR(Sum(time.waits), ActionPacer::kGap - 0.1, 1e-9);
    pacer.After(kPreset);

    // Another control at once; then the first control again, the gap
    // counted from the last action only.
    std::size_t const waited = time.waits.size();
    pacer.Before(kInfo);
    pacer.After(kInfo);
    pacer.Before(kPreset);
    EXPECT_EQ(time.waits.size(), waited);
}

TEST(ActionPacer, TheGapCountsFromTheEndOfTheAction)
{
    FakeTime time;
    ActionPacer pacer = time.Pacer();
    pacer.Before(kInfo);
    time.now += 5.0;  // a window open a long time
    pacer.After(kInfo);
    double done = time.now;
    pacer.Before(kInfo);
    EXPECT_NEAR(time.now - done, ActionPacer::kGap, 1e-9);

    // A wait that ends early is followed by one for the rest.
    pacer.After(kInfo);
    done = time.now;
    time.waits.clear();
    time.interrupt = true;
    pacer.Before(kInfo);
    ASSERT_GE(time.waits.size(), 2u);
    EXPECT_NEAR(time.waits[0], ActionPacer::kGap, 1e-9);
    EXPECT_NEAR(time.now - done, ActionPacer::kGap, 1e-9);

    // Long after the last action, none.
    pacer.After(kInfo);
    time.now += ActionPacer::kGap;
    time.waits.clear();
    pacer.Before(kInfo);
    EXPECT_TRUE(time.waits.empty());
}

}  // namespace
