// Colours whose low byte is red (0xAABBGGRR), as the drawing and mask
// operations take them, turned into a pixel of any layout or into the value
// of a single-channel frame: bytes as they are, floats divided by 255.
#pragma once

#include <type_traits>

namespace Processors {

template <class S>
inline S SampleOfByte(unsigned byte)
{
    if constexpr (std::is_same<S, float>::value)
        return static_cast<float>(byte / 255.0);
    else
        return static_cast<S>(byte);
}

// A pixel type gets every member; a sample type (unsigned char, float) the low byte.
template <class T>
inline T RedLowColour(unsigned colour)
{
    if constexpr (std::is_class<T>::value) {
        using S = decltype(T().red);
        T p;
        p.red = SampleOfByte<S>(colour & 0xFF);
        p.green = SampleOfByte<S>((colour >> 8) & 0xFF);
        p.blue = SampleOfByte<S>((colour >> 16) & 0xFF);
        p.alpha = SampleOfByte<S>((colour >> 24) & 0xFF);
        return p;
    } else {
        return SampleOfByte<T>(colour & 0xFF);
    }
}

}  // namespace Processors
