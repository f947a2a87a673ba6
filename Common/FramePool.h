// Frame buffers kept warm between renders. A frame of 1080 rows of float
// pixels is larger than anything the C library keeps for reuse, so without a
// pool every render maps its scratch frames afresh and faults on every page
// of them. The pool keeps the buffers that renders give back, bounded in
// count and bytes, and hands them out again for the same row step and row
// count; buffers idle for longer than a while are freed at the pool's next
// use. The engine starts no thread of its own, so nothing frees them while
// nothing renders; instead the pool counts its users (the engine's effects,
// frame services and library objects) and lets every idle buffer go when
// the last one goes, when asked to (the host asking whether the engine may
// unload) and when the library unloads. Letting a megabyte or more go while
// nothing uses the pool also hands the C library's free memory back to the
// system, so that the process shrinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class FramePool {
public:
    // Milliseconds on a clock that never goes back.
    typedef std::uint64_t (*Clock)();
    static std::uint64_t SteadyMilliseconds();

    struct Limits {
        std::size_t maxIdleBuffers;
        std::size_t maxIdleBytes;
        std::uint64_t idleMilliseconds;  // an idle buffer older than this is freed
    };
    // The engine's: room for the scratch frames of several float renders of
    // 1080 rows (about 33 MB each) or of one or two of 2160 rows, given back
    // after ten seconds without use.
    static constexpr Limits kEngineLimits = {64, std::size_t(512) << 20, 10000};

    struct Usage {
        std::size_t idleBuffers, idleBytes;
        std::size_t lentBuffers;
        std::size_t fresh;   // buffers allocated since the pool was made
        std::size_t reused;  // buffers handed out again
        std::size_t users;
        std::size_t givenBack;  // times the C library's free memory went back to the system
    };

    explicit FramePool(Limits limits = kEngineLimits, Clock clock = &SteadyMilliseconds);
    ~FramePool();  // Close
    FramePool(FramePool const&) = delete;
    FramePool& operator=(FramePool const&) = delete;

    // A buffer of height rows of width pixels of bytesPerPixel (1, 2, 3, 4
    // or 16), rows aligned as the image primitives' allocation aligns them,
    // with the row step in *stride. Its content is undefined. Null (stride
    // 0) for another pixel size, a size below 1 or no memory.
    unsigned char* Take(int width, int height, int bytesPerPixel, int* stride);
    // Takes back a buffer that Take gave: kept idle within the limits,
    // otherwise freed. False, with the buffer untouched, for any other.
    bool Give(void* buffer);
    // Frees the buffers idle for longer than the limit.
    void Trim();
    // Frees every idle buffer now; the buffers lent out now are freed when
    // they come back while the pool has no user. The pool goes on keeping
    // what later renders give back.
    void Drain();
    // Frees every idle buffer and keeps no more: later Takes allocate and
    // later Gives free at once.
    void Close();

    // A user of the pool from AddUser to RemoveUser; when the last user
    // goes, the pool drains (see Drain).
    void AddUser();
    void RemoveUser();

    Usage GetUsage() const;

    // The engine's pool, behind every frame allocation without a host
    // allocator; null once the library unloads (the frames then use the
    // image primitives' allocation directly).
    static FramePool* Engine();
    // A user of the engine's pool arrives or leaves (nothing once the
    // library unloads): every effect, frame service and library object of
    // the engine from its construction to its destruction.
    static void EngineUserArrives();
    static void EngineUserLeaves();

private:
    struct Shape {
        std::size_t step;
        int rows;
        bool operator==(Shape const& other) const { return step == other.step && rows == other.rows; }
    };
    struct Idle {
        void* buffer;
        Shape shape;
        std::uint64_t since;
    };
    struct Lent {
        Shape shape;
        std::uint64_t drains;  // m_drains when it was lent
    };
    static std::size_t Bytes(Shape const& shape) { return shape.step * static_cast<std::size_t>(shape.rows); }

    // Moves the expired idle buffers, and the oldest beyond the limits, into
    // `out` (freed by the caller outside the lock).
    void Evict(std::uint64_t now, std::vector<void*>& out);
    // Moves every idle buffer into `out` (under the lock); their bytes.
    std::size_t TakeAllIdle(std::vector<Idle>& out);
    // Whether letting `bytes` go now also hands the C library's free memory
    // back to the system: a megabyte or more while nothing uses the pool.
    // Counted; called under the lock.
    bool GivesBack(std::size_t bytes);
    // Frees what TakeAllIdle took, outside the lock.
    static void FreeIdle(std::vector<Idle> const& idle, bool giveBack);

    const Limits m_limits;
    const Clock m_clock;
    mutable std::mutex m_lock;
    bool m_closed = false;
    std::vector<Idle> m_idle;  // oldest first
    std::size_t m_idleBytes = 0;
    std::unordered_map<void*, Lent> m_lent;
    std::size_t m_fresh = 0;
    std::size_t m_reused = 0;
    std::size_t m_users = 0;
    std::uint64_t m_drains = 0;
    std::size_t m_givenBack = 0;
};
