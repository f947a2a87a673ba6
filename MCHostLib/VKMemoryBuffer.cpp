/*
 * Gives each buffer its own storage, so copies are independent and can be compared by content.
 */
#include "MCHostLib/VKMemoryBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

VKMemoryBuffer::VKMemoryBuffer(char const* data, int size)
{
    if (size <= 0)
        return;
    m_pData = new char[static_cast<std::size_t>(size)];
    m_nSize = size;
    // A positive size with null data gives that many zero bytes.
    if (data)
        std::memcpy(m_pData, data, static_cast<std::size_t>(size));
    else
        std::memset(m_pData, 0, static_cast<std::size_t>(size));
}

VKMemoryBuffer::VKMemoryBuffer(VKMemoryBuffer const& other) : VKMemoryBuffer(other.m_pData, other.m_nSize) {}

VKMemoryBuffer& VKMemoryBuffer::operator=(VKMemoryBuffer const& other)
{
    if (this != &other) {
        // The copy is made before anything changes, so a failed allocation leaves this buffer as
        // it was. After the swap the temporary frees the old bytes.
        VKMemoryBuffer copy(other);
        std::swap(m_pData, copy.m_pData);
        std::swap(m_nSize, copy.m_nSize);
    }
    return *this;
}

VKMemoryBuffer::~VKMemoryBuffer() { delete[] m_pData; }

std::string VKMemoryBuffer::ShowContent(int count) const
{
    std::string text = "[";
    int const n = std::min(count, m_nSize);
    for (int i = 0; i < n; ++i) {
        char item[16];
        std::snprintf(item, sizeof(item), i + 1 < n ? "%3.d, " : "%3.d]", static_cast<int>(static_cast<signed char>(m_pData[i])));
        text += item;
    }
    return text;
}

bool VKMemoryBuffer::operator<(VKMemoryBuffer const& other) const
{
    int const common = std::min(m_nSize, other.m_nSize);
    for (int i = 0; i < common; ++i) {
        // Plain char may be signed or unsigned depending on the platform; the cast fixes the
        // order, with 0xFF as -1 sorting before 0x00.
        auto const a = static_cast<signed char>(m_pData[i]);
        auto const b = static_cast<signed char>(other.m_pData[i]);
        if (a != b)
            return a < b;
    }
    return m_nSize < other.m_nSize;
}
