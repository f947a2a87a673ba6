// Frame buffers kept warm between renders. A frame of 1080 rows of float
// pixels is larger than anything the C library keeps for reuse, so without a
// pool every render maps its scratch frames afresh and faults on every page
// of them. The pool keeps the buffers that renders give back, bounded in
// count and bytes, and hands them out again for the same row step and row
// count; buffers idle for longer than a while are freed at the pool's next
// use. The engine starts no thread of its own, so nothing frees them while
// nothing renders: the library's unload does.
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
    // Frees every idle buffer and keeps no more: later Takes allocate and
    // later Gives free at once.
    void Close();

    Usage GetUsage() const;

    // The engine's pool, behind every frame allocation without a host
    // allocator; null once the library unloads (the frames then use the
    // image primitives' allocation directly).
    static FramePool* Engine();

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
    static std::size_t Bytes(Shape const& shape) { return shape.step * static_cast<std::size_t>(shape.rows); }

    // Moves the expired idle buffers, and the oldest beyond the limits, into
    // `out` (freed by the caller outside the lock).
    void Evict(std::uint64_t now, std::vector<void*>& out);

    const Limits m_limits;
    const Clock m_clock;
    mutable std::mutex m_lock;
    bool m_closed = false;
    std::vector<Idle> m_idle;  // oldest first
    std::size_t m_idleBytes = 0;
    std::unordered_map<void*, Shape> m_lent;
    std::size_t m_fresh = 0;
    std::size_t m_reused = 0;
};
