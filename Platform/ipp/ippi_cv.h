// OpenCV headers over caller buffers, for the primitives built on OpenCV
// (not part of the primitives' interface).
#pragma once

#include "Platform/ipp/ippdefs.h"

#include <opencv2/core.hpp>

namespace ipp_standin {

// A header of roi.height rows of roi.width pixels over a caller buffer. The
// step must be a whole number of samples, or OpenCV refuses the header.
inline bool WrapMat(const void* p, int step, IppiSize roi, int type, cv::Mat* out)
{
    const int sample = static_cast<int>(CV_ELEM_SIZE1(type));
    if (!p || roi.width < 1 || roi.height < 1 || step < 1 || step % sample != 0)
        return false;
    if (roi.height > 1 && static_cast<long long>(step) < static_cast<long long>(roi.width) * CV_ELEM_SIZE(type))
        return false;
    *out = cv::Mat(roi.height, roi.width, type, const_cast<void*>(p), static_cast<std::size_t>(step));
    return true;
}

}  // namespace ipp_standin
