#include "Common/FramePool.h"

#include "Platform/ipp/ippi_alloc.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <new>

namespace {

unsigned char* Allocate(int width, int height, int bytesPerPixel, int* stride)
{
    switch (bytesPerPixel) {
    case 1: return ippiMalloc_8u_C1(width, height, stride);
    case 2: return ippiMalloc_8u_C2(width, height, stride);
    case 3: return ippiMalloc_8u_C3(width, height, stride);
    case 4: return ippiMalloc_8u_C4(width, height, stride);
    case 16: return reinterpret_cast<unsigned char*>(ippiMalloc_32f_C4(width, height, stride));
    default: return nullptr;
    }
}

// Frees of at least this many bytes while nothing uses the pool (drained,
// or given back after a drain) hand the C library's free memory back to the
// system: it keeps what is freed for its own reuse, and the process would
// stay as large as at its busiest. Not while the pool has users: a trim then
// also returns the pages of every other free block that the next render
// would take again, and that render would fault them all back in.
constexpr std::size_t kGiveBackBytes = std::size_t(1) << 20;

void GiveBackToSystem(bool giveBack)
{
#if defined(__GLIBC__)
    if (giveBack)
        malloc_trim(0);
#else
    (void)giveBack;
#endif
}

// Frees the buffers, then hands the C library's free memory back when told.
void FreeAll(std::vector<void*> const& buffers, bool giveBack)
{
    for (void* p : buffers)
        ippiFree(p);
    GiveBackToSystem(giveBack);
}

// Set when the engine's pool is destroyed (the library unloads or the
// process ends); frames freed after that free their memory themselves.
std::atomic<bool> s_engineClosed{false};

struct EnginePool {
    FramePool pool;
    ~EnginePool() { s_engineClosed.store(true); }
};

}  // namespace

std::uint64_t FramePool::SteadyMilliseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

FramePool::FramePool(Limits limits, Clock clock) : m_limits(limits), m_clock(clock ? clock : &SteadyMilliseconds) {}

FramePool::~FramePool() { Close(); }

unsigned char* FramePool::Take(int width, int height, int bytesPerPixel, int* stride)
{
    if (!stride)
        return nullptr;
    *stride = 0;
    if (width < 1 || height < 1)
        return nullptr;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 4 && bytesPerPixel != 16)
        return nullptr;
    const int step = ippStandInImageStep(width, bytesPerPixel);
    if (step < 1)
        return nullptr;
    const Shape shape{static_cast<std::size_t>(step), height};
    std::vector<void*> expired;
    unsigned char* buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_closed) {
            for (std::size_t i = m_idle.size(); i-- > 0;)
                if (m_idle[i].shape == shape) {
                    // The newest of that shape: the likeliest still in cache.
                    buffer = static_cast<unsigned char*>(m_idle[i].buffer);
                    try {
                        m_lent.emplace(buffer, Lent{shape, m_drains});
                    } catch (...) {
                        buffer = nullptr;
                        break;
                    }
                    m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
                    m_idleBytes -= Bytes(shape);
                    ++m_reused;
                    break;
                }
            try {
                expired.reserve(m_idle.size());
                Evict(m_clock(), expired);
            } catch (...) {
                // No room for the list: the expired ones wait for the next call.
            }
        }
    }
    FreeAll(expired, false);
    if (buffer) {
        *stride = step;
        return buffer;
    }
    buffer = Allocate(width, height, bytesPerPixel, stride);
    if (!buffer)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed)
        return buffer;  // untracked: Give refuses it and its frame frees it
    try {
        m_lent.emplace(buffer, Lent{shape, m_drains});
        ++m_fresh;
    } catch (...) {
        // Untracked like after Close; the buffer is still good.
    }
    return buffer;
}

bool FramePool::Give(void* buffer)
{
    if (!buffer)
        return false;
    std::vector<void*> freed;
    bool giveBack = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_lent.find(buffer);
        if (found == m_lent.end())
            return false;
        const Lent lent = found->second;
        m_lent.erase(found);
        // Lent out when the pool last drained, and no user since: nothing
        // is rendering that would take it again.
        const bool stray = m_users == 0 && lent.drains != m_drains;
        try {
            freed.reserve(m_idle.size() + 1);
            if (m_closed || stray || Bytes(lent.shape) > m_limits.maxIdleBytes || m_limits.maxIdleBuffers == 0) {
                freed.push_back(buffer);
                giveBack = stray && GivesBack(Bytes(lent.shape));
            } else {
                m_idle.push_back(Idle{buffer, lent.shape, m_clock()});
                m_idleBytes += Bytes(lent.shape);
            }
            Evict(m_clock(), freed);
        } catch (...) {
            freed.push_back(buffer);  // no room to remember it: freed now
        }
    }
    FreeAll(freed, giveBack);
    return true;
}

void FramePool::Evict(std::uint64_t now, std::vector<void*>& out)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; i < m_idle.size(); ++i) {
        Idle const& idle = m_idle[i];
        const bool expired = now - idle.since > m_limits.idleMilliseconds;
        const std::size_t left = m_idle.size() - i;
        const bool over = keep + left > m_limits.maxIdleBuffers || m_idleBytes > m_limits.maxIdleBytes;
        if (expired || over) {
            out.push_back(idle.buffer);
            m_idleBytes -= Bytes(idle.shape);
        } else {
            m_idle[keep++] = idle;
        }
    }
    m_idle.resize(keep);
}

std::size_t FramePool::TakeAllIdle(std::vector<Idle>& out)
{
    const std::size_t bytes = m_idleBytes;
    out.swap(m_idle);
    m_idleBytes = 0;
    return bytes;
}

void FramePool::Trim()
{
    std::vector<void*> expired;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        try {
            expired.reserve(m_idle.size());
        } catch (...) {
            return;
        }
        Evict(m_clock(), expired);
    }
    FreeAll(expired, false);
}

bool FramePool::GivesBack(std::size_t bytes)
{
    if (m_users > 0 || bytes < kGiveBackBytes)
        return false;
    ++m_givenBack;
    return true;
}

void FramePool::FreeIdle(std::vector<Idle> const& idle, bool giveBack)
{
    for (Idle const& i : idle)
        ippiFree(i.buffer);
    GiveBackToSystem(giveBack);
}

void FramePool::Drain()
{
    std::vector<Idle> idle;
    bool giveBack = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_drains;
        giveBack = GivesBack(TakeAllIdle(idle));
    }
    FreeIdle(idle, giveBack);
}

void FramePool::Close()
{
    std::vector<Idle> idle;
    bool giveBack = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        giveBack = GivesBack(TakeAllIdle(idle));
        // Buffers still lent stay their frames' to free.
        m_lent.clear();
    }
    FreeIdle(idle, giveBack);
}

void FramePool::AddUser()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_users;
}

void FramePool::RemoveUser()
{
    std::vector<Idle> idle;
    bool giveBack = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_users == 0 || --m_users > 0)
            return;
        // The drain under the same lock as the count: a user arriving now
        // finds the pool drained, and a buffer given back now is judged by
        // the count it sees.
        ++m_drains;
        giveBack = GivesBack(TakeAllIdle(idle));
    }
    FreeIdle(idle, giveBack);
}

FramePool::Usage FramePool::GetUsage() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return Usage{m_idle.size(), m_idleBytes, m_lent.size(), m_fresh, m_reused, m_users, m_givenBack};
}

FramePool* FramePool::Engine()
{
    if (s_engineClosed.load())
        return nullptr;
    static EnginePool engine;
    return s_engineClosed.load() ? nullptr : &engine.pool;
}

void FramePool::EngineUserArrives()
{
    if (FramePool* pool = Engine())
        pool->AddUser();
}

void FramePool::EngineUserLeaves()
{
    if (FramePool* pool = Engine())
        pool->RemoveUser();
}
