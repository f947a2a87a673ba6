/*
 * Keeps a usage mark per effect in memory, turns the marks into day counts in the registry and
 * reports those counts to a site. Rendering threads set marks under m_mutex; the worker loop folds
 * them into the registry through SaveToRegistry at intervals and once more when it ends.
 * PushToServer only raises a flag, which the worker answers with DoPushToServer, and that resets
 * the counts the site accepted. The destructor sets m_cancel, which ends both the loop and a
 * running request, and then joins the thread.
 */
#include "Services/UsageStatistics.h"

#include <cstdio>
#include <cstdlib>

#include "Common/Mac/RegistryHelper.h"
#include "Common/Web/HttpRequest.h"
#include "Common/Web/URLHelper.h"

namespace {

constexpr RegistryLocation kReadOrder[] = {RegistryLocation::User, RegistryLocation::Local,
                                           RegistryLocation::LocalNetwork};
constexpr int kValueBufferSize = 256;

VKString ReadValue(VKString const& name)
{
    char value[kValueBufferSize] = {};
    // The size passed is one less than the zeroed buffer, so its last byte stays zero and ends the
    // text.
    if (!RegistryHelper::GetRegistryKeyFrom(kReadOrder, std::size(kReadOrder), UsageStatistics::kRegistryKey,
                                            name.ConstData(), value, kValueBufferSize - 1))
        return VKString();
    return VKString(value);
}

bool WriteValue(VKString const& name, VKString const& value)
{
    return RegistryHelper::SetRegistryKey(UsageStatistics::kRegistryKey, name.ConstData(), value.ConstData(),
                                          kUserDomain);
}

std::tm LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, so threads asking for the date share no static
    // buffer.
    localtime_r(&now, &local);
    return local;
}

}  // namespace

UsageStatistics::UsageStatistics() : m_siteAddress("https://www.varnook.com"), m_today(LocalToday), m_now(Clock::now)
{
}

UsageStatistics::~UsageStatistics()
{
    // Without a worker there is nothing to join, and no last save happens either.
    if (!m_thread.joinable()) return;
    m_cancel = true;  // also ends a request under way
    m_wake.notify_all();
    m_thread.join();
}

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
        // The lookup goes to the old map while the new one is filled, so a name listed twice gets
        // the same mark both times.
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

VKString UsageStatistics::GetTodayDate() const
{
    std::function<std::tm()> today;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        today = m_today;
    }
    // Called after the lock is released, so a date source may call back into this object without a
    // deadlock.
    const std::tm t = today();
    char text[32] = {};
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "2024.03.05".
    std::snprintf(text, sizeof(text), "%04d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return VKString(text);
}

void UsageStatistics::LoadFromRegistry(std::map<VKString, UsageData>& out) const
{
    // Goes by the effect list, not by the marks, so a marked name that is not listed is not stored
    // or sent.
    for (VKString const& effect : GetEffectList()) {
        UsageData data;
        data.hostName = ReadValue(effect + "hostname");
        // A missing value reads as empty text, which atoi turns into 0 days.
        data.days = std::atoi(ReadValue(effect + "days").ConstData());
        data.lastDate = ReadValue(effect + "lastdate");
        out[effect] = data;
    }
}

void UsageStatistics::SaveToRegistry()
{
    const std::map<VKString, int> uses = GetUses();
    const VKString host = GetHostName();
    std::map<VKString, UsageData> stored;
    LoadFromRegistry(stored);
    const VKString today = GetTodayDate();
    for (auto& [effect, data] : stored) {
        auto const used = uses.find(effect);
        // Marks are not cleared by a save. With 3 days stored for yesterday, the first save today
        // writes 4 and the next one skips the effect, because lastDate is now today.
        if (used == uses.end() || used->second == 0 || data.lastDate == today) continue;
        ++data.days;
        data.lastDate = today;
        data.hostName = host;
        char days[16] = {};
        std::snprintf(days, sizeof(days), "%d", data.days);
        WriteValue(effect + "days", VKString(days));
        WriteValue(effect + "hostname", data.hostName);
        WriteValue(effect + "lastdate", data.lastDate);
    }
}

void UsageStatistics::DoPushToServer()
{
    std::map<VKString, UsageData> stored;
    LoadFromRegistry(stored);
    for (auto const& [effect, data] : stored) {
        // Stopping between effects loses nothing: those already accepted were reset, the others
        // keep their days.
        if (Cancelled()) return;
        if (data.days <= 0) continue;
        if (!DoURLRequest(effect, data.days, data.hostName)) continue;
        WriteValue(effect + "days", VKString("0"));
        // Today's date makes SaveToRegistry skip the effect until tomorrow, so the reset count
        // stays 0 for the rest of the day.
        WriteValue(effect + "lastdate", GetTodayDate());
    }
}

bool UsageStatistics::DoURLRequest(VKString const& effect, int days, VKString const& host)
{
    std::string site;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        site = m_siteAddress;
    }
    char daysText[16] = {};
    std::snprintf(daysText, sizeof(daysText), "%u", static_cast<unsigned>(days));
    // Every value escaped whole: a host name cannot add query keys.
    const std::string url = site + "/index.php?option=statistics&effect=" +
                            URLHelper::EscapeStringForUrlForced(effect).ConstData() + "&days=" +
                            URLHelper::EscapeStringForUrlForced(VKString(daysText)).ConstData() + "&host=" +
                            URLHelper::EscapeStringForUrlForced(host).ConstData();
    http::Limits limits;
    limits.totalMs = kRequestTimeoutMs;
    limits.maxBodyBytes = 1 << 20;  // read and dropped
    limits.cancel = &m_cancel;
    const http::Response response = http::Get(url, limits);
    // An error page is no acceptance: the counts stay for the next send.
    return response.transferred && response.status >= 200 && response.status < 300;
}

void UsageStatistics::StartWorker()
{
    // The thread is joined only in the destructor, so one object starts at most one worker.
    if (m_thread.joinable()) return;
    m_cancel = false;
    // True means the worker runs, despite the name. Set before the thread starts, so WorkerRunning
    // is right as soon as this returns.
    m_endInnerThread = true;
    m_thread = std::thread(&UsageStatistics::InnerThreadProc, this);
}

bool UsageStatistics::WorkerRunning() const { return m_endInnerThread.load(); }

void UsageStatistics::PushToServer()
{
    // Requests made before the worker looks merge into one send; one made before StartWorker waits
    // for the first pass.
    m_needPushToServer = true;
    m_wake.notify_all();
}

void UsageStatistics::SetSiteAddress(std::string const& address)
{
    std::string site = address;
    while (!site.empty() && site.back() == '/') site.pop_back();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_siteAddress = site;
}

void UsageStatistics::SetDateSource(std::function<std::tm()> today)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_today = today ? std::move(today) : std::function<std::tm()>(LocalToday);
}

void UsageStatistics::SetClock(std::function<Clock::time_point()> now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now = now ? std::move(now) : std::function<Clock::time_point()>(Clock::now);
}

void UsageStatistics::InnerThreadProc()
{
    auto now = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The clock runs under m_mutex, so a replacement given to SetClock must not call this
        // object's locking methods.
        return m_now();
    };
    Clock::time_point lastSave = now();
    while (!Cancelled()) {
        if (now() - lastSave > kSaveInterval) {
            SaveToRegistry();
            lastSave = now();
        }
        // The flag is cleared before the send, so a request arriving during it causes another
        // send.
        if (m_needPushToServer.exchange(false)) DoPushToServer();
        // Woken at once by a send request or the end.
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        // The flags are set without m_wakeMutex, so a notify can fall just before the wait begins;
        // the kIdleWait limit then bounds the delay to 500 ms.
        m_wake.wait_for(lock, kIdleWait, [this] { return Cancelled() || m_needPushToServer.load(); });
    }
    SaveToRegistry();
    m_endInnerThread = false;
}
