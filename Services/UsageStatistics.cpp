#include "Services/UsageStatistics.h"

UsageStatistics::UsageStatistics() {}

void UsageStatistics::SetHostName(VKString const& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hostName = name;
}

void UsageStatistics::SetEffectList(std::vector<VKString> const& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_effectsList = names;
    // Every library object hands the list again, the engine's own included:
    // a name that stays keeps its mark.
    std::map<VKString, int> uses;
    for (VKString const& name : names) {
        auto const found = m_uses.find(name);
        uses[name] = found != m_uses.end() ? found->second : 0;
    }
    m_uses.swap(uses);
}

void UsageStatistics::AddUsageStatistics(VKString const& name, FrameParams*)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uses[name] = 1;
}

VKString UsageStatistics::GetHostName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hostName;
}

std::vector<VKString> UsageStatistics::GetEffectList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_effectsList;
}

std::map<VKString, int> UsageStatistics::GetUses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uses;
}
