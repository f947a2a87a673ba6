// Forces the plain twins of every vectorised kernel while in scope, so that a
// test can compare both paths; restores the vectorised kernels however the
// test ends.
#pragma once

#include "Platform/ipp/ippcore.h"

namespace rbtest {

struct PlainKernels {
    explicit PlainKernels(bool on) { ippStandInForcePlainKernels(on ? 1 : 0); }
    ~PlainKernels() { ippStandInForcePlainKernels(0); }
    PlainKernels(PlainKernels const&) = delete;
    PlainKernels& operator=(PlainKernels const&) = delete;
};

}  // namespace rbtest
