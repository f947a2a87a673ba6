// Helpers the string tests share.
#pragma once

#include <cstring>
#include <string>

#include "Common/VKString.h"

namespace stringtest {

inline std::string Str(VKString const& s)
{
    return std::string(s.ConstData(), s.Size());
}

// A double as its bit pattern: std::to_string would follow the process locale.
inline std::string Bits(double d)
{
    unsigned long long u = 0;
    std::memcpy(&u, &d, sizeof u);
    return std::to_string(u);
}

}  // namespace stringtest
