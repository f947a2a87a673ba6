// Remembered frames for an effect that cannot ask its host for other frames
// of a clip. CEffectsLibCache is one cache: a fixed number of frame slots, a
// value record per slot and a snapshot of up to 100 parameter values.
// CEffectsLibCacheMT keeps one cache per key (the host's instance number),
// creates caches on demand and frees one unused for more than 10000 ms at
// the next lookup.
#pragma once

#include "Common/Frame.h"
#include "Effects/EffectInterfaces.h"
#include "Processors/Copy.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

constexpr unsigned kCacheParams = 100;

// The snapshot's marker of an entry never written.
constexpr ParamType kCacheUnsetParam = static_cast<ParamType>(5);

template <class T>
class CEffectsLibCache {
public:
    explicit CEffectsLibCache(unsigned count)
    {
        if (count > 0) {
            m_pFrames = new (std::nothrow) CFrame[count];
            m_pValues = new (std::nothrow) T[count];
            if (m_pFrames && m_pValues)
                m_nCount = count;
        }
        Reset(0xFFFFFFFFu);
    }
    virtual ~CEffectsLibCache() { Release(); }
    CEffectsLibCache(CEffectsLibCache const&) = delete;
    CEffectsLibCache& operator=(CEffectsLibCache const&) = delete;

    // Slot i's frame and record, or shared empty ones for a slot that does
    // not exist (never to be written).
    CFrame* GetFrame(unsigned i)
    {
        static CFrame empty;
        return i < m_nCount ? &m_pFrames[i] : &empty;
    }
    T* UserData(unsigned i)
    {
        static T none;
        return i < m_nCount ? &m_pValues[i] : &none;
    }

    // Remembers a copy of frame in slot i with its record (when given); a
    // frame without pixels empties the slot. The slot is made anew for a
    // frame of another size or layout, so a copy never runs past its rows.
    void SetFrame(CFrame& frame, unsigned i, T const* value)
    {
        if (i >= m_nCount)
            return;
        CFrame& slot = m_pFrames[i];
        if (!frame.m_pBuffer) {
            slot.Clear();
            m_pValues[i] = T();
            return;
        }
        if (!slot.m_pBuffer || slot.m_nWidth != frame.m_nWidth || slot.m_nHeight != frame.m_nHeight
            || slot.m_nDepth != frame.m_nDepth || slot.m_pfPixelFormat != frame.m_pfPixelFormat) {
            slot.Clear();
            if (!slot.Init(frame.m_nWidth, frame.m_nHeight, frame.m_nDepth, nullptr, frame.m_pfPixelFormat,
                           frame.m_bFlipped)
                || !slot.m_pBuffer) {
                slot.Clear();
                m_pValues[i] = T();
                return;
            }
        }
        slot.m_bFlipped = frame.m_bFlipped;
        Processors::CCopy().Process(&frame, &slot);
        if (value)
            m_pValues[i] = *value;
    }

    // 0xFFFFFFFF: every slot emptied and every snapshot entry unset (the
    // snapshot's count stays); another i: that slot only.
    void Reset(unsigned i)
    {
        if (i == 0xFFFFFFFFu) {
            for (unsigned s = 0; s < m_nCount; ++s) {
                m_pFrames[s].Clear();
                m_pValues[s] = T();
            }
            for (EffectParam& p : m_Params) {
                p.llValue = -1;
                p.Type = kCacheUnsetParam;
            }
        } else if (i < m_nCount) {
            m_pFrames[i].Clear();
            m_pValues[i] = T();
        }
    }

    void Release()
    {
        delete[] m_pFrames;
        delete[] m_pValues;
        m_pFrames = nullptr;
        m_pValues = nullptr;
        m_nCount = 0;
    }

    // The parameter snapshot: count -1 until one is taken.
    int m_nParamCount = -1;
    EffectParam m_Params[kCacheParams] = {};

private:
    CFrame* m_pFrames = nullptr;
    T* m_pValues = nullptr;
    unsigned m_nCount = 0;
};

// The monotonic clock in milliseconds, truncated to 32 bits.
inline uint32_t CacheMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

template <class T>
struct CacheInfo {
    CEffectsLibCache<T>* pCache;
    uint32_t nKey;
    uint32_t nLastUse;  // ms
};

// One cache per key. Every operation but Release runs inside a Region, which
// holds the critical region and names the current key; outside one they
// find nothing. Regions of one thread nest.
template <class T>
class CEffectsLibCacheMT {
public:
    typedef uint32_t (*Clock)();
    static constexpr uint32_t kExpiryMs = 10000;

    explicit CEffectsLibCacheMT(unsigned slots, Clock clock = &CacheMilliseconds) : m_nSlots(slots), m_pfnClock(clock) {}
    virtual ~CEffectsLibCacheMT() { Release(); }
    CEffectsLibCacheMT(CEffectsLibCacheMT const&) = delete;
    CEffectsLibCacheMT& operator=(CEffectsLibCacheMT const&) = delete;

    class Region {
    public:
        Region(CEffectsLibCacheMT& caches, uint32_t key) : m_caches(caches), m_lock(caches.m_Region)
        {
            m_previousKey = caches.m_nCurrentKey;
            caches.m_nCurrentKey = key;
            m_previousOwner = caches.m_Owner.exchange(std::this_thread::get_id());
        }
        ~Region()
        {
            m_caches.m_nCurrentKey = m_previousKey;
            m_caches.m_Owner.store(m_previousOwner);
        }
        Region(Region const&) = delete;
        Region& operator=(Region const&) = delete;

    private:
        CEffectsLibCacheMT& m_caches;
        std::lock_guard<std::recursive_mutex> m_lock;
        uint32_t m_previousKey;
        std::thread::id m_previousOwner;
    };

    // A new cache with the slot count, or null.
    CEffectsLibCache<T>* CreateNewCache(uint32_t key)
    {
        (void)key;
        std::unique_ptr<CEffectsLibCache<T>> cache(new (std::nothrow) CEffectsLibCache<T>(m_nSlots));
        return cache.release();
    }

    // The current key's cache, after freeing the expired ones; created when
    // absent and create is set.
    CEffectsLibCache<T>* GetCacheForCurrentThread(bool create)
    {
        if (!Held())
            return nullptr;
        FreeExpiredCaches();
        const uint32_t now = m_pfnClock();
        for (CacheInfo<T>& entry : m_Caches)
            if (entry.nKey == m_nCurrentKey) {
                entry.nLastUse = now;
                if (entry.pCache)
                    return entry.pCache;
                break;
            }
        if (!create)
            return nullptr;
        CEffectsLibCache<T>* cache = CreateNewCache(m_nCurrentKey);
        if (!cache)
            return nullptr;
        try {
            m_Caches.push_back(CacheInfo<T>{cache, m_nCurrentKey, now});
        } catch (std::bad_alloc const&) {
            delete cache;
            return nullptr;
        }
        return cache;
    }

    // Newest first: a cache unused for more than 10000 ms (as an unsigned
    // 32-bit difference, which survives the counter's wrap) is destroyed.
    void FreeExpiredCaches()
    {
        if (!Held())
            return;
        const uint32_t now = m_pfnClock();
        for (std::size_t i = m_Caches.size(); i-- > 0;) {
            CacheInfo<T>& entry = m_Caches[i];
            if (entry.pCache && static_cast<uint32_t>(now - entry.nLastUse) > kExpiryMs) {
                delete entry.pCache;
                m_Caches.erase(m_Caches.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Slot i of the current key's cache copied into out; false (out
    // untouched) when out has no pixels, there is nothing remembered, or the
    // remembered frame differs from out in size or layout.
    bool GetFrame(unsigned i, CFrame& out)
    {
        if (!out.m_pBuffer)
            return false;
        CEffectsLibCache<T>* cache = GetCacheForCurrentThread(true);
        if (!cache)
            return false;
        CFrame* slot = cache->GetFrame(i);
        if (!slot->m_pBuffer || slot->m_nWidth != out.m_nWidth || slot->m_nHeight != out.m_nHeight
            || slot->m_nDepth != out.m_nDepth || slot->m_pfPixelFormat != out.m_pfPixelFormat)
            return false;
        return Processors::CCopy().Process(slot, &out);
    }

    // Every cache freed (at exit).
    void Release()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Region);
        for (CacheInfo<T>& entry : m_Caches)
            delete entry.pCache;
        m_Caches.clear();
        m_nSlots = 0;
    }

    // Test seams: the clock, and the number of live caches.
    void SetClock(Clock clock)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Region);
        m_pfnClock = clock ? clock : &CacheMilliseconds;
    }
    std::size_t CacheCount()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Region);
        return m_Caches.size();
    }

private:
    bool Held() const { return m_Owner.load() == std::this_thread::get_id(); }

    uint32_t m_nCurrentKey = 0;
    unsigned m_nSlots;
    Clock m_pfnClock;
    std::recursive_mutex m_Region;
    std::atomic<std::thread::id> m_Owner{};
    std::vector<CacheInfo<T>> m_Caches;
};
