// Edge-preserving smoothing of textures: a one-pass bilateral filter whose
// window grows with the frame height, and a two-pass separable one.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CBilateralFast2 : public CGPUProcessor {
public:
    // How alpha takes part, handed to the program as AlpaProcMode: 0 all four
    // channels averaged, colour difference over R, G, B; 1 all four averaged,
    // difference over all four; 2 R, G, B averaged, the centre's alpha kept.
    typedef int BilataralMode;

    explicit CBilateralFast2(GPUHelper* helper) : CGPUProcessor(helper) {}

    // Weights exp(inPosSigma d^2) exp(inValSigma c^2) over a window scaled
    // from kernelWidth x kernelHeight to the image height (240 lines as the
    // unit). Copies src when a sigma is below 0.001 or the scaled window is
    // not wider and taller than one pixel. src and dst must differ and have
    // the same size and storage format.
    bool Process(TextureParams const& src, TextureParams const& dst, float valueSigma, float positionSigma,
                 int kernelWidth, int kernelHeight, BilataralMode mode);

    // The window size actually used for a kernel size on an image of that
    // height (odd; 1 or less means a copy).
    static int ScaledKernel(int kernelSize, int imageHeight);

    bool IsSupported();
    bool UnitTest();
};

class CBilateralFast : public CGPUProcessor {
public:
    enum Direction { Vertical = 1, Horizontal = 2 };

    explicit CBilateralFast(GPUHelper* helper) : CGPUProcessor(helper) {}

    // A horizontal pass of kernelWidth taps into a scratch texture, then a
    // vertical one of kernelHeight taps into dst.
    bool Process(TextureParams const& src, TextureParams const& dst, int kernelWidth, int kernelHeight,
                 float valueSigma, float positionSigma);
    bool ProcessDirection(TextureParams const& src, TextureParams const& dst, int kernelSize, float valueSigma,
                          float positionSigma, Direction direction);

    bool IsSupported();
    // No self-check: answers true.
    bool UnitTest() { return true; }
};

}  // namespace GPUProcessors
