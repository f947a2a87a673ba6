// The process-wide CPU/GPU choice and the render lock. The lock serialises
// the choice, every GPU render and the engine's GPU report calls, so the GL
// manager's shared context serves one thread at a time; it is re-entrant and
// the plug-in's outermost lock.
#pragma once

#include <atomic>
#include <mutex>

class GlobalRenderLock {
public:
    enum : int { kUndecided = 0, kCPU = 1, kGPU = 2 };

    static std::atomic<int> m_RenderType;
    static std::recursive_mutex m_FieldLock;
};
