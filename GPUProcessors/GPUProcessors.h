// The GPU texture processors and their self-check runner.
#pragma once

#include "GPUProcessors/Bilateral.h"
#include "GPUProcessors/Blend.h"
#include "GPUProcessors/ColorTwist.h"
#include "GPUProcessors/Combine.h"
#include "GPUProcessors/Copy.h"
#include "GPUProcessors/CopyReplicateBorder.h"
#include "GPUProcessors/Filter.h"
#include "GPUProcessors/Histogram.h"
#include "GPUProcessors/Median.h"
#include "GPUProcessors/SegmentTree.h"

#include <ostream>

namespace GPUProcessors {

// Sets the 10 x 10 view, then runs the self-checks one after the other
// (every one, whatever the earlier ones answered); with a stream, writes each
// check's name and "OK" or "FAILED". Answers whether all passed. Needs the
// helper bound to a host and a context.
bool UnitTest(GPUHelper* helper, std::ostream* out);

}  // namespace GPUProcessors
