// The diagonal sweep of the running-histogram median: for each diagonal of
// the padded area, the window histograms along it (from the two diagonals
// before it, three histogram textures in rotation) and then their medians
// into the diagonal's row of the result texture. Its user makes and frees
// the textures and the programs and sets the source.
#pragma once

#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Common/OpenGLHelpers/TextureParams.h"
#include "GPUProcessors/ImageScanner.h"

class DiagonalScannerMedian : public GPUImageDiagonalScanner {
public:
    DiagonalScannerMedian(GPUHelper* helper, int width, int height, int kernelWidth, int kernelHeight);
    ~DiagonalScannerMedian() override;

    // False when a render target cannot be set: nothing more is drawn, and
    // the pass counter stays at the number of diagonals completed.
    bool ProcessDiagonal(int diagonal, int start, int length) override;

    int m_nPass;
    int m_nKernelWidth;
    int m_nKernelHeight;
    TextureParams const* m_pSource;
    TextureParams m_Histogram[3];
    TextureParams m_Result;
    GLShaderProgram m_UpdateProgram;
    GLShaderProgram m_MedianProgram;
};
