#pragma once

namespace Processors {

// Lets the image primitives pick their processor-specific code path before
// the first operation; constructed once while the engine loads.
class COptimize {
public:
    COptimize();
};

}  // namespace Processors
