// Histograms of 8-bit textures: by one occlusion query per bucket and plane,
// or by drawing every pixel value as a point that adds 1 to its bucket.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

#include <cstdint>

namespace GPUProcessors {

class CHistogram : public CGPUProcessor {
public:
    // Counts in the order red, green, blue, alpha.
    struct Bucket {
        int32_t count[4];
    };
    // Channel bits: 1 red, 2 green, 4 blue, 8 alpha.
    typedef int ColorPlane;
    static constexpr int kMaxBuckets = 256;

    explicit CHistogram(GPUHelper* helper) : CGPUProcessor(helper) {}

    // Value v of a selected plane counts in buckets[floor((v + 0.5) n / 256)];
    // counts of planes not selected are left as they were. Needs occlusion
    // queries.
    bool ProcessCPU(TextureParams const& src, Bucket* buckets, ColorPlane planes, int bucketCount);
    // The same counts in texel j of dst (an n x 1 float texture), each in the
    // component of its channel. plane 7 counts red, green and blue; a value
    // other than 1, 2, 4, 7 or 8 counts all four. Needs pixel and vertex
    // buffer objects.
    bool ProcessGPU(TextureParams const& src, TextureParams const& dst, ColorPlane plane, int bucketCount);

    bool IsSupportedCPU();
    bool IsSupportedGPU();
    bool IsSupported();
    bool UnitTest();

    // Bucket j's range of normalised values, [lower, upper).
    static void BucketRange(int j, int n, float& lower, float& upper);
};

}  // namespace GPUProcessors
