// The address space a process may still take under its limit (ulimit -v),
// read apart from the pool's room so that code without OpenCV (the GL
// layer) can keep its own room.
#pragma once

#include <cstddef>

namespace ipp_standin {

// The address space left under the process's limit (RLIMIT_AS) beside what
// it uses (VmSize, which the limit counts); SIZE_MAX without a limit.
std::size_t AddressSpaceLeft();

}  // namespace ipp_standin
