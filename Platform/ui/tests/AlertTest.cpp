// Alerts: how the headless backend picks its answer, what it prints, and the
// switch to another backend.
#include "Platform/ui/Alert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// This program's observer of alerts, as a host program exports it (the
// test's link options put it in the dynamic symbol table).
std::mutex g_observedLock;
// Titles and messages in the order the alerts came, each joined as "title|message"; touch it only
// under g_observedLock, since alerts may run on several threads.
std::vector<std::string> g_observed;

// C linkage keeps the symbol's name unmangled, so it can be found by that plain name, and default
// visibility keeps it exported even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) void VKUIAlertShown(char const* title, char const* message) {
    std::lock_guard<std::mutex> lock(g_observedLock);
    g_observed.push_back(std::string(title) + "|" + message);
}

namespace {

using ui::AlertButton;

// Hands over the list and leaves an empty one under a single lock, so an alert noted meanwhile
// lands either in this result or in the next, never in both.
std::vector<std::string> TakeObserved() {
    std::lock_guard<std::mutex> lock(g_observedLock);
    return std::exchange(g_observed, {});
}

// The expected texts below spell out these titles and this message, so a change here must be made
// there too. No unattended answer is set; a test that wants one adds it.
ui::AlertRequest ThreeButtons() {
    ui::AlertRequest r;
    r.title = "Save changes?";
    r.message = "The preset \"Warm\" was changed.";
    r.defaultButton = "Save";
    r.alternateButton = "Cancel";
    r.otherButton = "Don't Save";
    return r;
}

// The chosen backend and the headless backend's script outlive a single test, so both are put back
// before and after each one. The observer's list is not cleared here.
class AlertTest : public testing::Test {
protected:
    void SetUp() override {
        ui::SetAlertBackend(nullptr);
        ui::Headless().Reset();
    }
    void TearDown() override {
        // Runs even when a test body ends early, so a backend that was a local of that test does
        // not stay installed after it is gone.
        ui::SetAlertBackend(nullptr);
        ui::Headless().Reset();
    }
};

TEST_F(AlertTest, UnscriptedAnswersTheDefaultButtonAndPrintsTheAlert) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Default);
    std::string const err = testing::internal::GetCapturedStderr();
    // The whole text is compared: the default button stands first and in brackets, and the answer
    // line names the source of the answer as well as the button.
    EXPECT_EQ(err,
              "[alert] Save changes?\n"
              "The preset \"Warm\" was changed.\n"
              "[buttons] [Save] Cancel Don't Save\n"
              "[answer] Save (default, no script)\n");
    // An assertion that ends the test, because the next line indexes the first entry.
    ASSERT_EQ(ui::Headless().Shown().size(), 1u);
    EXPECT_EQ(ui::Headless().Shown()[0].message, "The preset \"Warm\" was changed.");
}

// Each row adds one more source of an answer, and the added one expects a different button from
// the row before. In the third, the queued Alternate must beat the unattended Other.
TEST_F(AlertTest, AnswerPrecedence) {
    // presenter > queue > the request's unattended answer > default button.
    struct Case {
        bool presenter;
        bool queued;
        bool unattended;
        AlertButton expected;
    } const cases[] = {
        {false, false, false, AlertButton::Default},
        {false, false, true, AlertButton::Other},
        {false, true, true, AlertButton::Alternate},
        {true, true, true, AlertButton::Default},
    };
    for (Case const& c : cases) {
        // Keeps a presenter or queued answer of the previous row from deciding this one.
        ui::Headless().Reset();
        if (c.presenter) ui::Headless().SetPresenter([](ui::AlertRequest const&) { return AlertButton::Default; });
        if (c.queued) ui::Headless().QueueAnswer(AlertButton::Alternate);
        ui::AlertRequest r = ThreeButtons();
        if (c.unattended) r.unattendedAnswer = AlertButton::Other;
        testing::internal::CaptureStderr();
        // The flags printed on failure name the row: 011 is the one with a queued and an
        // unattended answer but no presenter.
        EXPECT_EQ(ui::RunAlert(r), c.expected) << c.presenter << c.queued << c.unattended;
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(AlertTest, QueuedAnswersAreUsedOnceInOrder) {
    ui::Headless().QueueAnswer(AlertButton::Other);
    ui::Headless().QueueAnswer(AlertButton::Alternate);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Other);
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Alternate);
    // Both queued answers are spent by now, so the third alert falls back to the default button.
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Default);
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[answer] Don't Save (other, queued)"), std::string::npos) << err;
    EXPECT_EQ(ui::Headless().Shown().size(), 3u);
}

TEST_F(AlertTest, PresenterSeesTheRequest) {
    std::string seen;
    // The presenter holds a reference to a local, so no alert may run between the end of this test
    // and the reset in TearDown.
    ui::Headless().SetPresenter([&](ui::AlertRequest const& r) {
        seen = r.title + "|" + r.ButtonTitle(AlertButton::Alternate);
        return AlertButton::Alternate;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Alternate);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, "Save changes?|Cancel");
}

TEST_F(AlertTest, ButtonsThatAreNotThereCannotBePressed) {
    ui::AlertRequest oneButton;
    oneButton.title = "Done";
    EXPECT_TRUE(oneButton.HasButton(AlertButton::Default));
    EXPECT_FALSE(oneButton.HasButton(AlertButton::Alternate));
    EXPECT_FALSE(oneButton.HasButton(AlertButton::Other));
    // A request that names no default button still has one, titled OK.
    EXPECT_EQ(oneButton.ButtonTitle(AlertButton::Default), "OK");

    // Queues a button the request lacks; the alert must come back with Default instead of Other.
    ui::Headless().QueueAnswer(AlertButton::Other);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunAlert(oneButton), AlertButton::Default);
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[buttons] [OK]\n"), std::string::npos) << err;
}

TEST_F(AlertTest, ThrowingPresenterCountsAsFailedAlert) {
    // The return type is written out because a body that only throws would be deduced as void. The
    // exception must not leave RunAlert, which answers Failed.
    ui::Headless().SetPresenter([](ui::AlertRequest const&) -> AlertButton { throw std::runtime_error("gone"); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Failed);
    testing::internal::GetCapturedStderr();
}

// Answers Other whatever the request offers, which also lets a test see what RunAlert does with a
// button that is not there.
class RecordingBackend : public ui::AlertBackend {
public:
    char const* Name() const override { return "recording"; }
    AlertButton Run(ui::AlertRequest const& r) override {
        titles.push_back(r.title);
        return answer;
    }
    std::vector<std::string> titles;
    AlertButton answer = AlertButton::Other;
};

TEST_F(AlertTest, AnotherBackendTakesOverUntilReset) {
    RecordingBackend backend;
    ui::SetAlertBackend(&backend);
    EXPECT_STREQ(ui::CurrentAlertBackend().Name(), "recording");
    EXPECT_EQ(ui::RunAlert(ThreeButtons()), AlertButton::Other);
    EXPECT_EQ(backend.titles, std::vector<std::string>{"Save changes?"});
    // The headless backend records nothing while another one is installed.
    EXPECT_TRUE(ui::Headless().Shown().empty());

    // A backend's answer for a missing button is turned into the default.
    ui::AlertRequest oneButton;
    EXPECT_EQ(ui::RunAlert(oneButton), AlertButton::Default);

    ui::SetAlertBackend(nullptr);
    EXPECT_STREQ(ui::CurrentAlertBackend().Name(), "headless");
}

TEST_F(AlertTest, TheProcessObserverHearsEveryAlertWhateverTheBackend) {
    // Drops what alerts of earlier tests left in the list, so the comparison below sees just the
    // two run here.
    TakeObserved();
    testing::internal::CaptureStderr();
    ui::RunAlert(ThreeButtons());
    testing::internal::GetCapturedStderr();
    RecordingBackend backend;
    ui::SetAlertBackend(&backend);
    ui::AlertRequest plain;
    plain.title = "GPU changes";
    ui::RunAlert(plain);
    ui::SetAlertBackend(nullptr);
    EXPECT_EQ(TakeObserved(), (std::vector<std::string>{"Save changes?|The preset \"Warm\" was changed.",
                                                        "GPU changes|"}));
}

// Four threads run 25 alerts each, 100 in all, against 30 queued answers: 30 must answer Other and
// 70 Default. Which thread gets which answer is left open; an answer handed out twice or lost
// would shift the totals.
TEST_F(AlertTest, AlertsFromManyThreadsEachTakeOneQueuedAnswer) {
    constexpr int kThreads = 4, kPerThread = 25, kQueued = 30;
    for (int i = 0; i < kQueued; ++i) ui::Headless().QueueAnswer(AlertButton::Other);
    std::atomic<int> others{0}, defaults{0};
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                AlertButton const b = ui::RunAlert(ThreeButtons());
                (b == AlertButton::Other ? others : defaults)++;
            }
        });
    }
    // The threads use the counters by reference and write to the captured stream, so all must have
    // ended before either is read.
    for (std::thread& t : threads) t.join();
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(others.load(), kQueued);
    EXPECT_EQ(defaults.load(), kThreads * kPerThread - kQueued);
    EXPECT_EQ(ui::Headless().Shown().size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Every alert was printed whole: as many answer lines as alerts.
    std::size_t lines = 0;
    // The leading newline counts a marker only at the start of a line, so an answer run into
    // another alert's text would be missed and the total fall short.
    for (std::size_t p = err.find("\n[answer] "); p != std::string::npos; p = err.find("\n[answer] ", p + 1)) ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
