// What the leak probes share: the case a probe runs, a block and an object
// counted by its references, each given back only in the clean form.
#pragma once

#include <atomic>
#include <cstdlib>
#include <string>

namespace leakprobe {

// The case that RB_LEAK_PROBE names, "<case>" or "<case>:clean".
struct Case {
    std::string name;
    bool clean = false;
};

inline Case CurrentCase()
{
    char const* text = std::getenv("RB_LEAK_PROBE");
    std::string name = text ? text : "";
    const std::size_t colon = name.find(':');
    Case c;
    c.clean = colon != std::string::npos && name.substr(colon + 1) == "clean";
    c.name = name.substr(0, colon);
    return c;
}

// Freed when its last reference goes.
class Counted {
public:
    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0) delete this;
    }

private:
    std::atomic<int> m_refs{1};
    char m_payload[256] = {};
};

// A 4 KB block: dropped, or freed when clean.
__attribute__((noinline)) inline void DropBlock(bool clean)
{
    static char* volatile block;
    block = new char[4096];
    if (clean) delete[] block;
    block = nullptr;
}

// A reference taken and never given back, or given back when clean.
__attribute__((noinline)) inline void KeepReference(bool clean)
{
    Counted* object = new Counted;
    object->AddRef();  // the holder's
    object->Release();  // the maker's
    if (clean) object->Release();
}

}  // namespace leakprobe
