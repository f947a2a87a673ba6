// Shared checks and row access of the stand-in primitives (not part of the
// primitives' interface).
#pragma once

#include "Platform/ipp/ippdefs.h"

#include <cstddef>
#include <type_traits>

namespace ipp_standin {

// Argument checks in the order the primitives report them: null pointers,
// then an empty region, then steps that do not hold a row.
inline IppStatus CheckImage(const void* p, int step, IppiSize roi, int bytesPerPixel)
{
    if (!p)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (step < 1 || (roi.height > 1 && static_cast<long long>(step) < static_cast<long long>(roi.width) * bytesPerPixel))
        return ippStsStepErr;
    return ippStsNoErr;
}

inline IppStatus CheckTwo(const void* a, int stepA, int bppA, const void* b, int stepB, int bppB, IppiSize roi)
{
    if (!a || !b)
        return ippStsNullPtrErr;
    IppStatus s = CheckImage(a, stepA, roi, bppA);
    if (s != ippStsNoErr)
        return s;
    return CheckImage(b, stepB, roi, bppB);
}

// Float to byte: saturated, rounded half up; NaN gives 0.
inline Ipp8u RoundToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<Ipp8u>(static_cast<int>(v + 0.5f));
}

template <class T>
inline T* RowAt(T* base, int step, int y)
{
    using Byte = typename std::conditional<std::is_const<T>::value, const unsigned char, unsigned char>::type;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(step) * y);
}

}  // namespace ipp_standin
