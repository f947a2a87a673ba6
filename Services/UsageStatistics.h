// The usage-statistics collector of the services object: which effects were
// rendered since the process started. Usage is counted in memory only.
#pragma once

#include "Common/Frame.h"
#include "Common/VKString.h"

#include <map>
#include <mutex>
#include <vector>

class UsageStatistics {
public:
    UsageStatistics();
    UsageStatistics(UsageStatistics const&) = delete;
    UsageStatistics& operator=(UsageStatistics const&) = delete;

    void SetHostName(VKString const& name);
    // The list of all effects: a listed name keeps its mark, or starts at 0;
    // names left out of the list are forgotten.
    void SetEffectList(std::vector<VKString> const& names);
    // Marks the effect as used (1); a name that is not listed is added. The
    // frame is not used.
    void AddUsageStatistics(VKString const& name, FrameParams* frame);

    // Copies, taken under the lock.
    VKString GetHostName() const;
    std::vector<VKString> GetEffectList() const;
    std::map<VKString, int> GetUses() const;

private:
    // Renders on several threads mark effects while a new library object may
    // replace the list, so every access to the members is locked.
    mutable std::mutex m_mutex;
    std::map<VKString, int> m_uses;
    VKString m_hostName;
    std::vector<VKString> m_effectsList;
};
