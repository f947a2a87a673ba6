// An owned byte buffer used as a map key (the shader-error log): deep
// copies; ordered by signed bytes, a shorter buffer before a longer one with
// the same start.
#pragma once

#include <string>

class VKMemoryBuffer {
public:
    // A size of 0 or less gives an empty buffer.
    VKMemoryBuffer(char const* data, int size);
    VKMemoryBuffer(VKMemoryBuffer const& other);
    VKMemoryBuffer& operator=(VKMemoryBuffer const& other);
    ~VKMemoryBuffer();

    char const* Data() const { return m_pData; }
    int Size() const { return m_nSize; }

    // "[" and the first min(count, size) bytes as signed numbers, each with
    // "%3.d, " and the last with "%3.d]" (a zero byte shows as blanks).
    std::string ShowContent(int count) const;

    bool operator<(VKMemoryBuffer const& other) const;

private:
    char* m_pData = nullptr;
    int m_nSize = 0;
};
