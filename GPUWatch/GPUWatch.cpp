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
// A sender holds the gate open from its check of the queue to its send, a
// moment; one whose process is stopped keeps the queue from being removed.
constexpr int kGateTries = 100;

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
    m_left = -1;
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

key_t GPUWatch::ServedKey() const { return m_bKeyless ? IPC_PRIVATE : m_key; }

bool GPUWatch::CloseGate()
{
    for (int tries = 1; m_gate && !m_gate->Close(); ++tries) {
        if (tries == kGateTries)
            return false;
        m_clock->Pause(kIdleSleepNs);
    }
    return true;
}

bool GPUWatch::HoldsQueue()
{
    if (IsOwnQueueOfKey(m_queue, ServedKey()))
        return true;
    msqid_ds info{};
    if (msgctl(m_queue, IPC_STAT, &info) != 0 && (errno == EINVAL || errno == EIDRM))
        Log("the queue went away");
    else
        Log("the queue %d is no longer this user's alone: left alone", m_queue);
    m_queue = -1;
    return false;
}

void GPUWatch::TakeOver(int queue)
{
    if (!m_bInitialised || queue < 0 || queue == m_queue || !IsOwnQueueOfKey(queue, IPC_PRIVATE) || !CloseGate())
        return;
    ReceiveBuffer buffer{};
    int taken = 0;
    for (;;) {
        ssize_t const n = msgrcv(queue, &buffer, kReceiveLimit + 1, 0, IPC_NOWAIT | MSG_NOERROR);
        if (n < 0 && errno == EINTR)
            continue;
        // Checked after each receipt, as the tool's own.
        if (!IsOwnQueueOfKey(queue, IPC_PRIVATE)) {
            queue = -1;
            break;
        }
        if (n < 0)
            break;
        HandleMessage(reinterpret_cast<char*>(&buffer), static_cast<int>(n));
        ++taken;
    }
    if (queue >= 0 && msgctl(queue, IPC_RMID, nullptr) == 0)
        Log("took %d messages from the queue %d that the tool before left, and removed it", taken, queue);
    if (m_gate)
        m_gate->Open();
}

void GPUWatch::DeInit()
{
    if (m_queue >= 0) {
        // Closed first: the check and the removal then go together.
        if (!CloseGate()) {
            Log("a sender keeps the queue %d: left for the next tool", m_queue);
            m_left = m_queue;
        } else if (HoldsQueue()) {
            msgctl(m_queue, IPC_RMID, nullptr);
        }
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
        int const error = n < 0 ? errno : 0;
        if (error == EINTR)
            continue;
        // What came, and that nothing came, count only from the user's
        // queue: removed (by the user, the end of the user's session, or
        // another tool), its id may name another user's by now.
        if (!HoldsQueue())
            break;
        if (n >= 0) {
            // A message that came as the tool fell idle keeps it: removing
            // the queue now would lose that render.
            if (HandleMessage(reinterpret_cast<char*>(&buffer), static_cast<int>(n)) && idle) {
                m_bWatching = true;
                if (m_gate)
                    m_gate->Open();
            }
            continue;
        }
        if (error != ENOMSG) {
            Log("cannot receive from the queue: %s", std::strerror(error));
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
    // A sender between its check of the queue and its send keeps the tool:
    // its message is on the way.
    if (m_bInitialised && m_clock->Seconds() - m_last >= m_intervals.idleLifetime && (!m_gate || m_gate->Close()))
        m_bWatching = false;
}

}  // namespace GPUWatching
