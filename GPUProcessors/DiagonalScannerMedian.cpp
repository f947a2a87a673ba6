/*
 * Runs one step of a running-histogram median for each diagonal it is given. A step makes two
 * draws: the first builds the diagonal's histograms from the source and the two preceding
 * histogram textures, the second reads them back to write the medians. The pass counter selects
 * the role of each histogram texture, so diagonals must come one after another, in order.
 * m_pSource has to be set beforehand, or the step answers false.
 */
#include "GPUProcessors/DiagonalScannerMedian.h"

#include "Common/OpenGLHelpers/GPUHelper.h"

namespace {

constexpr GPUStuff::TextureRect kWhole = {0.0f, 0.0f, 1.0f, 1.0f};

}  // namespace

DiagonalScannerMedian::DiagonalScannerMedian(GPUHelper* helper, int width, int height, int kernelWidth,
                                             int kernelHeight)
    : GPUImageDiagonalScanner(helper, width, height),
      m_nPass(0),
      m_nKernelWidth(kernelWidth),
      m_nKernelHeight(kernelHeight),
      m_pSource(nullptr),
      m_UpdateProgram(true),
      m_MedianProgram(true)
{
}

DiagonalScannerMedian::~DiagonalScannerMedian()
{
    // The helper must not keep naming a program that is about to go.
    if (m_pHelper && (m_pHelper->GetCurrentProgram() == &m_UpdateProgram
                      || m_pHelper->GetCurrentProgram() == &m_MedianProgram))
        m_pHelper->SetCurrentProgram(nullptr);
    if (m_pHelper) {
        m_pHelper->FreeShader(m_UpdateProgram);
        m_pHelper->FreeShader(m_MedianProgram);
    }
}

bool DiagonalScannerMedian::ProcessDiagonal(int diagonal, int start, int length)
{
    if (!m_pHelper || !m_pSource)
        return false;
    // In pass 4 the current texture is 1, the older one 2 (written in pass 2) and the previous one
    // 0 (written in pass 3). In passes 0 and 1 the sweep has not yet written all the textures it
    // reads, so their contents come from outside this method.
    TextureParams const& current = m_Histogram[m_nPass % 3];
    TextureParams const& older = m_Histogram[(m_nPass + 1) % 3];   // diagonal k - 2
    TextureParams const& previous = m_Histogram[(m_nPass + 2) % 3];  // diagonal k - 1
    // The range is half open: start 3 and length 5 give 3 to 8, with 8 excluded.
    const float from = static_cast<float>(start), till = static_cast<float>(start + length);

    if (!m_pHelper->SetRenderTarget(&current, false, false, false))
        return false;
    m_pHelper->BindShader(m_UpdateProgram);
    m_UpdateProgram.SetFloat1("nDiagId", static_cast<float>(diagonal));
    m_UpdateProgram.SetFloat1("nDiagLength", static_cast<float>(MaxDiagonalLength()));
    m_UpdateProgram.SetFloat1("nHeight", static_cast<float>(m_nHeight));
    m_UpdateProgram.SetFloat2("nKernelSize", static_cast<float>(m_nKernelWidth), static_cast<float>(m_nKernelHeight));
    m_UpdateProgram.SetFloat1("nFrom", from);
    m_UpdateProgram.SetFloat1("nTill", till);
    m_UpdateProgram.SetTexInf(0, *m_pSource, kWhole);
    m_UpdateProgram.SetTexInf(1, older, kWhole);
    m_UpdateProgram.SetTexInf(2, previous, kWhole);
    m_pHelper->BuildQuad(*m_pSource, older, previous, false, nullptr);

    // On failure here the histograms are already drawn, but the counter has not moved, so another
    // call would write the same histogram texture again.
    if (!m_pHelper->SetRenderTarget(&m_Result, false, false, false))
        return false;
    m_pHelper->BindShader(m_MedianProgram);
    m_MedianProgram.SetFloat1("nOverallCount", static_cast<float>(m_nKernelWidth * m_nKernelHeight));
    m_MedianProgram.SetFloat1("nFrom", from);
    m_MedianProgram.SetFloat1("nTill", till);
    m_MedianProgram.SetTexInf(0, current, kWhole);
    const float rows = static_cast<float>(DiagonalsNumber());
    // The band is the diagonal's own row in 0..1 units: diagonal 2 of 8 covers 0.25 to 0.375.
    GPUStuff::TextureRect band = {0.0f, static_cast<float>(diagonal) / rows, 1.0f,
                                  static_cast<float>(diagonal + 1) / rows};
    m_pHelper->BuildQuad(current, false, &band);
    // Advancing only after both draws keeps the rotation in step with the completed diagonals.
    ++m_nPass;
    return true;
}
