#include "GPUWatch/GPUWatch.h"

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"
#include "GPUWatch/GPUWatchReport.h"
#include "GPUWatch/Log.h"
#include "GPUWatch/StopSignals.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace GPUWatching {

namespace {

constexpr long kIdleSleepNs = 10000000;  // 10 ms

SystemClock g_systemClock;

}  // namespace

GPUWatch::GPUWatch(key_t key, GPUWatchClock* clock, GPUWatchIntervals intervals)
    : m_key(key), m_clock(clock ? clock : &g_systemClock), m_intervals(intervals)
{
    m_last = m_clock->Seconds();
}

GPUWatch::~GPUWatch() { DeInit(); }

bool GPUWatch::Init()
{
    DeInit();
    // Private to this user: anyone else could feed it false reports, read
    // which effects run, or drain it.
    int queue = msgget(m_key, IPC_CREAT | 0600);
    if (queue < 0 && errno != EACCES) {
        Log("cannot open the queue %#x: %s", static_cast<unsigned>(m_key), std::strerror(errno));
        return false;
    }
    if (!IsOwnQueue(queue)) {
        msqid_ds info{};
        if (queue < 0 || msgctl(queue, IPC_STAT, &info) != 0)
            Log("the queue %#x belongs to another user: left alone", static_cast<unsigned>(m_key));
        else
            Log("the queue %#x is not this user's alone (made by user %u, owned by user %u, mode %03o): left alone",
                static_cast<unsigned>(m_key), static_cast<unsigned>(info.msg_perm.cuid),
                static_cast<unsigned>(info.msg_perm.uid), static_cast<unsigned>(info.msg_perm.mode & 0777));
        // One that nobody else can find or take; the engines find it through
        // the lock file.
        queue = msgget(IPC_PRIVATE, 0600);
        if (queue < 0) {
            Log("cannot make a queue: %s", std::strerror(errno));
            return false;
        }
        m_bKeyless = true;
    }
    m_queue = queue;
    m_bInitialised = true;
    return true;
}

void GPUWatch::DeInit()
{
    if (m_queue >= 0) {
        msgctl(m_queue, IPC_RMID, nullptr);
        m_queue = -1;
    }
    m_bKeyless = false;
    m_last = m_clock->Seconds();
    m_pending.clear();
    m_reports = 0;
    m_bInitialised = false;
    m_bWatching = false;
}

bool GPUWatch::StartMonitoring()
{
    if (!m_bInitialised)
        return false;
    m_bWatching = true;
    ReceiveBuffer buffer{};
    while (m_bWatching && !StopRequested()) {
        CheckState();
        bool const idle = !m_bWatching;
        // One byte over the limit: a longer message arrives cut to that size
        // and is dropped, instead of staying at the head of the queue.
        ssize_t const n = msgrcv(m_queue, &buffer, kReceiveLimit + 1, 0, IPC_NOWAIT | MSG_NOERROR);
        if (n >= 0) {
            // A message that came as the tool fell idle keeps it: removing
            // the queue now would lose that render.
            if (HandleMessage(reinterpret_cast<char*>(&buffer), static_cast<int>(n)) && idle)
                m_bWatching = true;
            continue;
        }
        int const error = errno;
        if (error == EINTR)
            continue;
        if (error != ENOMSG) {
            // Removed under the tool (another tool, or the end of the user's
            // session) or no longer usable: nothing will arrive any more.
            Log("the queue went away: %s", std::strerror(error));
            if (error == EIDRM || error == EINVAL)
                m_queue = -1;
            break;
        }
        if (m_bWatching)
            m_clock->Pause(kIdleSleepNs);
    }
    m_bWatching = false;
    return true;
}

bool GPUWatch::StopMonitoring()
{
    if (!m_bInitialised)
        return false;
    m_bWatching = false;
    return true;
}

bool GPUWatch::HandleMessage(char* buffer, int n)
{
    DecodedMessage message;
    DecodeResult const result = DecodeMessage(buffer, n, message);
    if (result != DecodeResult::Ok) {
        Log("dropped a message of %d bytes: %s", n, DescribeDecodeResult(result));
        return false;
    }
    GPUWatchMessage render;
    render.host = std::move(message.host);
    render.product = std::move(message.product);
    render.effect = std::move(message.effect);
    render.type = message.type;
    render.arrival = m_clock->WallTime();
    render.arrivalTick = m_clock->Seconds();
    m_last = render.arrivalTick;
    if (render.type == GPUWatchRenderStarted) {
        if (m_pending.size() >= kMaxPending && m_pending.count(message.identifier) == 0)
            Log("%zu renders pending already: the start of %s is not kept", m_pending.size(),
                message.identifier.c_str());
        else
            m_pending[message.identifier] = std::move(render);
    } else if (render.type == GPUWatchRenderFinished) {
        m_pending.erase(message.identifier);
    }
    return true;
}

void GPUWatch::CheckState()
{
    std::vector<std::string> due;
    for (auto const& entry : m_pending)
        if (m_clock->Seconds() - entry.second.arrivalTick >= m_intervals.reportAge)
            due.push_back(entry.first);
    for (std::string const& identifier : due) {
        auto const found = m_pending.find(identifier);
        if (m_reports >= kMaxReports)
            Log("%d reports written already: %s is not written", m_reports, ReportKey(identifier).c_str());
        else if (!WriteReport(identifier, found->second))
            Log("could not write the report %s", ReportKey(identifier).c_str());
        else
            ++m_reports;
        m_pending.erase(found);
    }
    if (m_bInitialised && m_clock->Seconds() - m_last >= m_intervals.idleLifetime)
        m_bWatching = false;
}

}  // namespace GPUWatching
