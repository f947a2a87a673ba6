// Where one kind of request goes: a backend a toolkit plugged in, else the
// process-wide headless one. Alerts, panels and windows keep one slot each.
#pragma once

#include <mutex>

namespace ui {

template <typename Backend>
class BackendSlot {
public:
    void Set(Backend* backend)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_backend = backend;
    }
    Backend& Current(Backend& headless)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_backend ? *m_backend : headless;
    }

private:
    std::mutex m_mutex;
    Backend* m_backend = nullptr;
};

}  // namespace ui
