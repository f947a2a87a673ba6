// The capability record an effect fills for the host: 12 bytes as the host
// passes it.
#pragma once

#include <cstddef>
#include <cstdint>

struct GPUCaps {
    int32_t nReserved = 0;    // set to 0 by the capability query
    int32_t bSupported = 0;   // 1 when the effect can render on this GPU
    uint8_t bForcedCPU = 0;   // 1 when the user forced CPU rendering
};

constexpr unsigned kGPUCapsSize = 12;
static_assert(offsetof(GPUCaps, bForcedCPU) == 8 && sizeof(GPUCaps) == kGPUCapsSize, "GPUCaps layout");
