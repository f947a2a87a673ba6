// Edge-preserving separable smoothing with a contrast curve: each pass
// weighs the neighbours along a row (then a column) by their distance and by
// how far their value is from the pixel's own, and maps the mean through the
// contrast table. The object keeps its three tables between the start of a
// render and its end; it serves one render at a time.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CSmooth {
public:
    // One channel when src and dst both have format 6; otherwise the colour
    // channels in 8-bit BGRA, converting src into srcWork (or a scratch frame)
    // and the result through dstWork (or a scratch frame) when they are in
    // another layout. The destination's alpha is never changed. Nothing is
    // reported; frames it cannot work on are left alone.
    void Process(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance, float radius,
                 float contrast, bool doubleRadius, CFrame* srcWork, CFrame* dstWork);
    // 8-bit four-channel frames (the colour channels) and one-channel frames;
    // temp holds the horizontal pass (a scratch frame when it cannot).
    void Render_8u_AC4R(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                        float radius, float contrast, bool doubleRadius);
    void Render_8u_C1R(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance,
                       float radius, float contrast, bool doubleRadius);

    // The kernel's taps for a region of `height` rows: 15 per unit of radius
    // and 240 rows on each side, at least 3, at most 619.
    static int Taps(int height, float radius, bool doubleRadius);
    // The range table's scale for a tolerance: 1 / tolerance^3 (10000 below
    // 1e-4), divided by the square root of 2.
    static double RangeScale(float tolerance);

    // The spatial kernel of `taps` weights (1..619) for a shape; they sum to about 256.
    void FillGaussKernel(int taps, float shape);
    // The range table: weights 0..255 at 255 +- the difference of two values.
    void PrepareMaskLookupTable(float scale);
    // The contrast curve: contrast 0 is the identity.
    void PrepareContrastTable(float contrast);

    unsigned m_nKernel[620] = {};
    unsigned m_nMaskLookup[512] = {};
    unsigned char m_ucContrast[256] = {};

private:
    void Render(CFrame* src, CFrame* dst, CFrame* temp, MemoryAllocator* allocator, float shape, float tolerance, float radius,
                float contrast, bool doubleRadius, bool oneChannel);
    void FillMaskLookup(double scale);
};

}  // namespace Processors
