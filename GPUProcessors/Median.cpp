/*
 * Computes a median for windows of any shape by sweeping a padded copy of the image area, a pixels
 * wider on each side and b higher, along its diagonals. Three histogram textures carry the running
 * counts, and the medians gather in a result texture with as many rows as there are diagonals. A
 * last pass rearranges that texture into dst. Process creates the textures and programs, lends
 * them to the scanner, and then drives it to the end.
 */
#include "GPUProcessors/Median.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"
#include "GPUProcessors/DiagonalScannerMedian.h"

#include <cstdint>

namespace GPUProcessors {

namespace {

// Rows of a histogram texture: 256 values and 16 groups of 16.
constexpr int kHistogramRows = 272;
// Counts are whole numbers in float: windows up to 2^24 pixels stay exact.
constexpr int64_t kMaxWindow = int64_t(1) << 24;
constexpr int64_t kMaxSide = 1 << 30;

bool IsFloatFormat(PixelFormat format)
{
    return format == PixelFormatBGRA32F || format == PixelFormatARGB32F || format == PixelFormatGPUAlphaLast
           || format == PixelFormatGPUAlphaFirst;
}

// A scanner program of one call, built into the scanner's own wrapper.
bool Build(GPUHelper& helper, GPUHelper::ShaderStruct const& vertex, GPUHelper::ShaderStruct const& fragment,
           GLShaderProgram& program)
{
    return helper.CreateShader(vertex, fragment, program) && !program.IsEmpty();
}

}  // namespace

bool CMedian::Process(TextureParams const& src, TextureParams const& dst, int a, int b)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, true) || a < 0 || b < 0)
        return false;
    // A window of one pixel is its own median, so the sweep can be skipped.
    if (a == 0 && b == 0)
        return CCopy(m_pHelper).Process(src, dst);
    const int64_t width = src.nImageWidth, height = src.nImageHeight;
    const int64_t paddedWidth = width + 2 * int64_t(a), paddedHeight = height + 2 * int64_t(b);
    const int64_t window = (2 * int64_t(a) + 1) * (2 * int64_t(b) + 1);
    // Past this test W, H, both window sides and the number of diagonals fit in an int. For 1920 x
    // 1080 with a = 3 and b = 2, W is 1926, H is 1084, the window has 35 pixels and there are 3009
    // diagonals.
    if (paddedWidth + paddedHeight > kMaxSide || window > kMaxWindow)
        return false;
    const int W = static_cast<int>(paddedWidth), H = static_cast<int>(paddedHeight);
    DiagonalScannerMedian scanner(m_pHelper, W, H, 2 * a + 1, 2 * b + 1);

    // Float sources are sorted as bytes.
    ScratchTexture bytes(*m_pHelper);
    TextureParams const* source = &src;
    if (IsFloatFormat(src.pfFormat)) {
        if (!bytes.Create(src.nImageWidth, src.nImageHeight, PixelFormatBGRA8)
            || !CCopy(m_pHelper).Process(src, *bytes))
            return false;
        source = &*bytes;
    }
    scanner.m_pSource = source;

    // ScratchTexture cannot be copied; the elements are constructed in place, which relies on
    // C++17.
    ScratchTexture histograms[3] = {ScratchTexture(*m_pHelper), ScratchTexture(*m_pHelper),
                                    ScratchTexture(*m_pHelper)};
    for (int i = 0; i < 3; ++i) {
        if (!histograms[i].Create(H, kHistogramRows, PixelFormatGPUAlphaLast))
            return false;
        scanner.m_Histogram[i] = *histograms[i];
    }
    ScratchTexture result(*m_pHelper);
    if (!result.Create(H, scanner.DiagonalsNumber(), PixelFormatBGRA8))
        return false;
    scanner.m_Result = *result;

    ProcessorProgram init(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_InitDiagonal);
    ProcessorProgram remap(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_Remap);
    if (!init.Built() || !remap.Built()
        || !Build(*m_pHelper, CommonShaders::ssVertexTriTexture, CommonShaders::ssMedian_UpdateDiagonal,
                  scanner.m_UpdateProgram)
        || !Build(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_FMedian, scanner.m_MedianProgram))
        return false;

    // Counts are read texel by texel: any filtering between neighbours
    // would blur them.
    DisableBlend();
    SetNearest(*source);
    for (int i = 0; i < 3; ++i)
        SetNearest(scanner.m_Histogram[i]);
    SetNearest(scanner.m_Result);

    // The sweep starts from two empty diagonals.
    for (int i = 1; i < 3; ++i) {
        if (!m_pHelper->SetRenderTarget(&scanner.m_Histogram[i], false, false, false))
            return false;
        init.Bind();
        m_pHelper->BuildQuad(*source, false, nullptr);
    }

    scanner.Reset();
    while (scanner.Iterate()) {
    }
    // Iterate answers false both after the last diagonal and when a step fails, so the end of the
    // loop alone does not show success. Comparing m_nPass with the number of diagonals tells the
    // two apart.
    if (scanner.m_nPass != scanner.DiagonalsNumber())
        return false;

    // The sweep draws into scratch textures and dst becomes a target only here, so a failure
    // before this point leaves dst as it was.
    if (!m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;
    remap.Bind();
    remap->SetFloat1("nDiagLength", static_cast<float>(H));
    // This is H again: a row of the result texture has one place for each padded image row.
    remap->SetFloat1("nHeight", static_cast<float>(src.nImageHeight + 2 * b));
    remap->SetFloat2("nKernelHSize", static_cast<float>(a), static_cast<float>(b));
    // The medians keep the source's order (an 8-bit copy is in BGRA order);
    // dst gets its own.
    remap->SetInt1("SwapChannels", SwapFlag(*source, dst));
    m_pHelper->BuildQuad(scanner.m_Result, false, nullptr);
    return true;
}

bool CMedian::IsSupported()
{
    // Copying is part of the condition because Process relies on CCopy for the one-pixel window
    // and for float sources. The fixed-size programs used by Process2 are not tried here.
    return CCopy(m_pHelper).IsSupported()
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssMedian_InitDiagonal)
           && Compiles(CommonShaders::ssVertexTriTexture, CommonShaders::ssMedian_UpdateDiagonal)
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssMedian_FMedian)
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssMedian_Remap);
}

}  // namespace GPUProcessors
