// The usage-statistics collector of the services object: which effects were
// rendered since the process started, counted in memory.
//
// It can also keep, per effect, the days on which it was used, the last such
// day and the host (registry key "Statistics"), and send the counts to the
// maker's site from a worker thread. Nothing in the engine starts the worker
// or asks for a send; the stored and sent forms are here for a caller that
// does.
#pragma once

#include "Common/Frame.h"
#include "Common/VKString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The stored statistics of one effect.
struct UsageData {
    VKString lastDate;  // "%04d.%02d.%02d" of the local date
    VKString hostName;
    int days = 0;
};

class UsageStatistics {
public:
    static constexpr char const* kRegistryKey = "Statistics";
    static constexpr long kRequestTimeoutMs = 8000;
    static constexpr std::chrono::seconds kSaveInterval{600};
    static constexpr std::chrono::milliseconds kIdleWait{500};

    using Clock = std::chrono::steady_clock;

    UsageStatistics();
    // Cancels a running send and joins the worker, which saves once more.
    ~UsageStatistics();
    UsageStatistics(UsageStatistics const&) = delete;
    UsageStatistics& operator=(UsageStatistics const&) = delete;

    void SetHostName(VKString const& name);
    // The list of all effects: a listed name keeps its mark, or starts at 0;
    // names left out of the list are forgotten.
    void SetEffectList(std::vector<VKString> const& names);
    // Marks the effect as used (1); a name that is not listed is added. The
    // frame is not used. Never waits for the worker's network or files.
    void AddUsageStatistics(VKString const& name, FrameParams* frame);

    // Copies, taken under the lock.
    VKString GetHostName() const;
    std::vector<VKString> GetEffectList() const;
    std::map<VKString, int> GetUses() const;

    // The stored form.
    void LoadFromRegistry(std::map<VKString, UsageData>& out) const;
    // Counts a day for every effect used since the process started, at most
    // once per calendar day.
    void SaveToRegistry();
    // Sends each effect's stored days (above 0); a send the site accepted
    // (2xx) sets them back to 0 with today's date.
    void DoPushToServer();
    // One request to the statistics page; true when the site answered 2xx.
    bool DoURLRequest(VKString const& effect, int days, VKString const& host);
    VKString GetTodayDate() const;

    // The worker: saves every kSaveInterval, sends when asked, and saves once
    // more when it ends.
    void StartWorker();
    bool WorkerRunning() const;
    void PushToServer();

    // The site in front of "/index.php" (no trailing slash).
    void SetSiteAddress(std::string const& address);
    // Seams for tests: the local date and the clock of the save interval.
    void SetDateSource(std::function<std::tm()> today);
    void SetClock(std::function<Clock::time_point()> now);

private:
    void InnerThreadProc();
    bool Cancelled() const { return m_cancel.load(); }

    // Renders on several threads mark effects while a new library object may
    // replace the list and the worker copies it, so every access to the
    // members below is locked.
    mutable std::mutex m_mutex;
    std::map<VKString, int> m_uses;
    VKString m_hostName;
    std::vector<VKString> m_effectsList;
    std::string m_siteAddress;
    std::function<std::tm()> m_today;
    std::function<Clock::time_point()> m_now;

    // The worker.
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_endInnerThread{false};
    std::atomic<bool> m_needPushToServer{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};
