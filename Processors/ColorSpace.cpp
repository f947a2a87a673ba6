/*
 * Converts pixels between frames that differ in depth, channel order or colour model, working over
 * the rectangle both frames share. The destination's own format, set beforehand by the caller,
 * selects the conversion together with the source's, and an unlisted pair is refused. Dispatching
 * methods test format and layout, then hand the pixels to a row kernel, an image primitive or a
 * channel reversal. The 'r4fl' conversions have two equivalent routes: one fused loop, or a chain
 * whose first step fills the destination and whose later steps rework it in place, so the order of
 * steps is fixed. No state survives a call.
 */
#include "Processors/ColorSpace.h"

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_arith.h"
#include "Platform/ipp/ippi_color.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Channels.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

namespace Processors {

namespace {

// The float-to-byte rule of this family (above 1 gives 255, below 0 gives 0,
// otherwise x * 255 + 0.5 truncated), written so that NaN gives 0 and the
// loop vectorises: clamping to [0, 1] first gives the same bytes.
inline unsigned char ToByte(float x)
{
    // NaN fails this comparison and becomes 0, so the cast to int below never meets it. The order
    // matters: clamping to 1 first would turn NaN into 1 and hence 255. For ordinary values, 0.5
    // gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, truncated to 255.
    x = x >= 0.0f ? x : 0.0f;
    x = x <= 1.0f ? x : 1.0f;
    return static_cast<unsigned char>(static_cast<int>(x * 255.0f + 0.5f));
}

// Bytes to floats; Reverse mirrors the four samples of each pixel.
template <bool Reverse>
void BytesToFloats(const unsigned char* src, float* dst, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep, unsigned width,
                   unsigned height)
{
    // Both steps count elements of their own pointer type, not bytes or pixels, so row padding is
    // skipped and the two sides may be padded differently. A zero width or height touches no
    // memory.
    for (unsigned y = 0; y < height; ++y, src += srcStep, dst += dstStep) {
        unsigned x = 0;
#if RB_HAVE_SSE2
        // The vector row reports how many samples it handled; dividing by 4 turns that into whole
        // pixels, and the scalar loop resumes from there. With the vector path off, x stays 0 and
        // the scalar loop does the whole row.
        if (ipp_standin::UseSimd())
            x = static_cast<unsigned>(ipp_standin::BytesToFloatsRow<Reverse>(src, dst, static_cast<int>(4 * width), 0.0f, kInv255)) / 4;
#endif
        // With Reverse, output sample c is taken from input sample 3 - c: bytes (0, 51, 102, 255)
        // become (1.0, 0.4, 0.2, 0.0).
        for (; x < width; ++x)
            for (unsigned c = 0; c < 4; ++c)
                dst[4 * x + c] = static_cast<float>(src[4 * x + (Reverse ? 3 - c : c)]) * kInv255;
    }
}

// Counterpart of BytesToFloats with the same element steps and the same split into a vector part
// and a scalar rest. Values outside 0..1 saturate to 0 or 255 rather than wrap.
template <bool Reverse>
void FloatsToBytes(const float* src, unsigned char* dst, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep, unsigned width,
                   unsigned height)
{
    for (unsigned y = 0; y < height; ++y, src += srcStep, dst += dstStep) {
        unsigned x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd())
            x = static_cast<unsigned>(ipp_standin::FloatsToBytesRow<Reverse>(src, dst, static_cast<int>(4 * width), 0.0f, 255.0f)) / 4;
#endif
        // The vector row and ToByte have to round alike, or a row would change slightly at the
        // pixel where one takes over from the other.
        for (; x < width; ++x)
            for (unsigned c = 0; c < 4; ++c)
                dst[4 * x + c] = ToByte(src[4 * x + (Reverse ? 3 - c : c)]);
    }
}

bool IsFormat(CFrame const* f, int format) { return f->m_pfPixelFormat == format; }

}  // namespace

// Dispatches on the pair of formats. Equal formats are refused as well, so this is no substitute
// for a copy, and so are the mixed pairs ARGB8 to BGRA32F and BGRA32F to ARGB8.
bool CColorSpaceConverter::Process(CFrame* src, CFrame* dst)
{
    if (!src || !dst || Layout(src) == LayoutClass::None || Layout(dst) == LayoutClass::None)
        return false;
    const int from = src->m_pfPixelFormat, to = dst->m_pfPixelFormat;
    // Rows step by byte spans (which need not be whole pixels); the row
    // kernels take steps in pixels.
    const CommonSize s = GetCommonSize({src, dst});
    const auto w = static_cast<unsigned>(s.width), h = static_cast<unsigned>(s.height);
    const unsigned char* bytes = src->m_pBuffer;
    const float* floats = reinterpret_cast<const float*>(src->m_pBuffer);
    // The kernels step in elements, so a float frame's byte span is divided by 4, the size of a
    // float, while a byte frame's span is passed as it is. A float span of 10240 bytes becomes
    // 2560 floats, which is 640 pixels.
    if ((from == PixelFormatBGRA8 && to == PixelFormatARGB32F)) {
        BytesToFloats<true>(bytes, reinterpret_cast<float*>(dst->m_pBuffer), src->m_nByteSpan, dst->m_nByteSpan / 4, w, h);
        return true;
    }
    if ((from == PixelFormatBGRA8 && to == PixelFormatBGRA32F) || (from == PixelFormatARGB8 && to == PixelFormatARGB32F)) {
        BytesToFloats<false>(bytes, reinterpret_cast<float*>(dst->m_pBuffer), src->m_nByteSpan, dst->m_nByteSpan / 4, w, h);
        return true;
    }
    if ((from == PixelFormatBGRA32F && to == PixelFormatBGRA8) || (from == PixelFormatARGB32F && to == PixelFormatARGB8)) {
        FloatsToBytes<false>(floats, dst->m_pBuffer, src->m_nByteSpan / 4, dst->m_nByteSpan, w, h);
        return true;
    }
    if (from == PixelFormatARGB32F && to == PixelFormatBGRA8) {
        FloatsToBytes<true>(floats, dst->m_pBuffer, src->m_nByteSpan / 4, dst->m_nByteSpan, w, h);
        return true;
    }
    // At equal depth no value changes, only the order: B, G, R, A read backwards is A, R, G, B, so
    // a single reversal serves both directions.
    const bool bytesSwap = (from == PixelFormatARGB8 && to == PixelFormatBGRA8) || (from == PixelFormatBGRA8 && to == PixelFormatARGB8);
    const bool floatsSwap = (from == PixelFormatBGRA32F && to == PixelFormatARGB32F) || (from == PixelFormatARGB32F && to == PixelFormatBGRA32F);
    if (bytesSwap || floatsSwap)
        return CChannelReverse().Process(src, dst);
    return false;
}

// Takes bare pointers, checks neither null nor size, and always returns true, so the caller must
// guarantee the memory. The swapped float type stands for the mirrored order and selects the
// reversing kernel.
bool CColorSpaceConverter::Process(VideoSample* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep, unsigned width,
                                   unsigned height)
{
    // Pixel steps become sample steps by a factor of 4; widening to ptrdiff_t comes first so that
    // the product is not formed in int.
    BytesToFloats<true>(reinterpret_cast<unsigned char*>(src), reinterpret_cast<float*>(dst), static_cast<std::ptrdiff_t>(srcStep) * 4,
                        static_cast<std::ptrdiff_t>(dstStep) * 4, width, height);
    return true;
}

// Keeps the channel order, since both sample types use the same one; otherwise under the same
// preconditions as the overload above.
bool CColorSpaceConverter::Process(VideoSample* src, VideoSampleFloat* dst, int srcStep, int dstStep, unsigned width,
                                   unsigned height)
{
    BytesToFloats<false>(reinterpret_cast<unsigned char*>(src), reinterpret_cast<float*>(dst), static_cast<std::ptrdiff_t>(srcStep) * 4,
                         static_cast<std::ptrdiff_t>(dstStep) * 4, width, height);
    return true;
}

// Rounds and saturates through FloatsToBytes in unchanged channel order. The pointers are again
// unchecked.
bool CColorSpaceConverter::Process(VideoSampleFloat* src, VideoSample* dst, int srcStep, int dstStep, unsigned width,
                                   unsigned height)
{
    FloatsToBytes<false>(reinterpret_cast<float*>(src), reinterpret_cast<unsigned char*>(dst), static_cast<std::ptrdiff_t>(srcStep) * 4,
                         static_cast<std::ptrdiff_t>(dstStep) * 4, width, height);
    return true;
}

// Mirrors each pixel while rounding, undoing the order change made by the byte to swapped float
// overload.
bool CColorSpaceConverter::Process(VideoSampleSwappedFloat* src, VideoSample* dst, int srcStep, int dstStep, unsigned width,
                                   unsigned height)
{
    FloatsToBytes<true>(reinterpret_cast<float*>(src), reinterpret_cast<unsigned char*>(dst), static_cast<std::ptrdiff_t>(srcStep) * 4,
                        static_cast<std::ptrdiff_t>(dstStep) * 4, width, height);
    return true;
}

namespace {

// Two float ARGB frames with at least one pixel: the pointers to their first
// colour channel (one float after alpha) and the common size.
bool ArgbColourChannels(CFrame& src, CFrame& dst, Ipp32f** from, Ipp32f** to, IppiSize* size)
{
    // The three outputs are written only after every check has passed, so a caller must not use
    // them when this returns false.
    if (!IsFormat(&src, PixelFormatARGB32F) || !IsFormat(&dst, PixelFormatARGB32F))
        return false;
    if (Layout(&src) != LayoutClass::Float4 || Layout(&dst) != LayoutClass::Float4)
        return false;
    const CommonSize s = GetCommonSize({&src, &dst});
    // An empty common rectangle counts as failure here, which makes the matrix, multiply and add
    // methods return false for it.
    if (s.Empty())
        return false;
    *from = reinterpret_cast<Ipp32f*>(src.m_pBuffer) + 1;
    *to = reinterpret_cast<Ipp32f*>(dst.m_pBuffer) + 1;
    *size = s.Ipp();
    return true;
}

}  // namespace

// Both pointers start at red, so the three channels processed are R, G, B, and the fourth sample,
// which AC4 primitives leave alone, is the next pixel's alpha. Passing the start of the pixel
// instead would transform alpha and skip blue.
bool CColorSpaceConverter::ProcessColorMatrix32f(CFrame& src, CFrame& dst, const float twist[3][4])
{
    Ipp32f *from, *to;
    IppiSize size;
    if (!twist || !ArgbColourChannels(src, dst, &from, &to, &size))
        return false;
    // A shared buffer selects the in-place primitive, which accepts one step only; the
    // destination's span then serves for reading and writing.
    if (src.m_pBuffer == dst.m_pBuffer)
        return IppSucceeded(ippiColorTwist_32f_AC4IR(to, dst.m_nByteSpan, size, twist));
    // Alpha is not carried over: the destination keeps whatever alpha it already held.
    return IppSucceeded(ippiColorTwist_32f_AC4R(from, src.m_nByteSpan, to, dst.m_nByteSpan, size, twist));
}

// Factors k[0], k[1], k[2] apply to R, G, B, or to the three channels after alpha in whatever
// colour model the frame holds at that moment. Results are not clamped by this method.
bool CColorSpaceConverter::ProcessMulC32f(CFrame& src, CFrame& dst, const float k[3])
{
    Ipp32f *from, *to;
    IppiSize size;
    if (!k || !ArgbColourChannels(src, dst, &from, &to, &size))
        return false;
    if (src.m_pBuffer == dst.m_pBuffer)
        return IppSucceeded(ippiMulC_32f_AC4IR(k, to, dst.m_nByteSpan, size));
    return IppSucceeded(ippiMulC_32f_AC4R(from, src.m_nByteSpan, k, to, dst.m_nByteSpan, size));
}

// Constants are in the same channel order as for the multiply, and in float units, where 1/255 is
// one byte level.
bool CColorSpaceConverter::ProcessAddC32f(CFrame& src, CFrame& dst, const float k[3])
{
    Ipp32f *from, *to;
    IppiSize size;
    if (!k || !ArgbColourChannels(src, dst, &from, &to, &size))
        return false;
    if (src.m_pBuffer == dst.m_pBuffer)
        return IppSucceeded(ippiAddC_32f_AC4IR(k, to, dst.m_nByteSpan, size));
    return IppSucceeded(ippiAddC_32f_AC4R(from, src.m_nByteSpan, k, to, dst.m_nByteSpan, size));
}

namespace {

// Both 'r4fl' directions in one pass, for two valid float ARGB frames of one
// size: every value goes through the same float operations in the same order
// as in the separate steps, so the results are bit for bit theirs; the steps
// themselves remain the plain twin (and serve every other pair of frames).
bool CanFuseR4fl(CFrame& src, CFrame& dst)
{
    // Equal sizes are required because the separate steps after the first run over the whole
    // destination, not over the rectangle shared with the source. Only when the two coincide does
    // one pass over the source size give the same picture.
    return !ippStandInPlainKernelsForced() && IsFormat(&src, PixelFormatARGB32F) && IsFormat(&dst, PixelFormatARGB32F)
           && Layout(&src) == LayoutClass::Float4 && Layout(&dst) == LayoutClass::Float4 && src.m_nWidth == dst.m_nWidth
           && src.m_nHeight == dst.m_nHeight && src.m_nWidth > 0 && src.m_nHeight > 0;
}

// Row i of m yields output i, with the constant in column 3 added last. Inputs come by value, so
// out may not disturb them. Regrouping these sums can change the last bits and break the match
// with the separate steps.
inline void Twist(const float m[3][4], float a, float b, float c, float out[3])
{
    out[0] = m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3];
    out[1] = m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3];
    out[2] = m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3];
}

// Matrix, then multiply, then add, for each pixel. Sample 0 is never written, so the destination
// keeps its alpha just as it does with the separate steps.
void FusedToR4fl(CFrame& src, CFrame& dst, const float m[3][4], const float k[3], const float add[3])
{
    for (int y = 0; y < src.m_nHeight; ++y) {
        const float* s = Row<float>(&src, y);
        float* d = Row<float>(&dst, y);
        for (int x = 0; x < src.m_nWidth; ++x, s += 4, d += 4) {
            // The three results are held here until the source samples have been read, which lets
            // source and destination be the same buffer.
            float t[3];
            Twist(m, s[1], s[2], s[3], t);
            d[1] = t[0] * k[0] + add[0];
            d[2] = t[1] * k[1] + add[1];
            d[3] = t[2] * k[2] + add[2];
        }
    }
}

// Runs add, multiply, add and matrix for each pixel, in the order the separate steps use. Alpha in
// sample 0 is again left alone.
void FusedFromR4fl(CFrame& src, CFrame& dst, const float first[3], const float k[3], const float second[3], const float m[3][4])
{
    for (int y = 0; y < src.m_nHeight; ++y) {
        const float* s = Row<float>(&src, y);
        float* d = Row<float>(&dst, y);
        for (int x = 0; x < src.m_nWidth; ++x, s += 4, d += 4) {
            // All three inputs are loaded into locals before anything is stored, so working in
            // place is possible here too.
            const float a = (s[1] + first[0]) * k[0] + second[0];
            const float b = (s[2] + first[1]) * k[1] + second[1];
            const float c = (s[3] + first[2]) * k[2] + second[2];
            float t[3];
            Twist(m, a, b, c, t);
            d[1] = t[0];
            d[2] = t[1];
            d[3] = t[2];
        }
    }
}

}  // namespace

// The steps' results are not checked: the pair reports true even when a frame
// is refused (a frame that is not float ARGB leaves the destination as it was).
bool CColorSpaceConverter::ARGB32ToAppleR4FL(CFrame& src, CFrame& dst)
{
    // Each chroma row sums to zero before its 0.5 constant, so greys land on 0.5: white (1, 1, 1)
    // gives (1.0, 0.5, 0.5).
    static const float toYCbCr[3][4] = {
        {0.299f, 0.587f, 0.114f, 0.0f},
        {-0.168736f, -0.331264f, 0.5f, 0.5f},
        {0.5f, -0.418688f, -0.081312f, 0.5f},
    };
    static const float scale[3] = {219.0f / 255.0f, 224.0f / 255.0f, 224.0f / 255.0f};
    // Luma gets no offset, only the chroma pair does. White therefore ends at Y' = 219/255 and
    // chroma (112 + 16)/255 = 128/255, while black has Y' = 0.
    static const float offset[3] = {0.0f, 16.0f / 255.0f, 16.0f / 255.0f};
    if (CanFuseR4fl(src, dst)) {
        FusedToR4fl(src, dst, toYCbCr, scale, offset);
        return true;
    }
    // Only this first step reads src; the next two take its output from dst. Scaling has to
    // precede the offset, or the offset would be scaled as well.
    ProcessColorMatrix32f(src, dst, toYCbCr);
    ProcessMulC32f(dst, dst, scale);
    ProcessAddC32f(dst, dst, offset);
    return true;
}

bool CColorSpaceConverter::AppleR4FLToARGB32(CFrame& src, CFrame& dst)
{
    // These constants undo the forward conversion from its last step backwards. A chroma of
    // 128/255 becomes 112/255, then 0.5 after scaling, then 0 after centring, so a grey pixel gets
    // no colour term from the matrix.
    static const float removeOffset[3] = {0.0f, -16.0f / 255.0f, -16.0f / 255.0f};
    static const float scale[3] = {255.0f / 219.0f, 255.0f / 224.0f, 255.0f / 224.0f};
    static const float centre[3] = {0.0f, -0.5f, -0.5f};
    // Rows act on (Y, Cb, Cr) in memory order and give R, G, B.
    static const float toRGB[3][4] = {
        {1.0f, 0.0f, 1.402f, 0.0f},
        {1.0f, -0.344f, -0.714f, 0.0f},
        {1.0f, 1.772f, 0.0f, 0.0f},
    };
    if (CanFuseR4fl(src, dst)) {
        FusedFromR4fl(src, dst, removeOffset, scale, centre, toRGB);
        return true;
    }
    // The matrix comes last because its chroma coefficients expect values centred on zero. Each
    // step after this one works in place on dst.
    ProcessAddC32f(src, dst, removeOffset);
    ProcessMulC32f(dst, dst, scale);
    ProcessAddC32f(dst, dst, centre);
    ProcessColorMatrix32f(dst, dst, toRGB);
    return true;
}

// Unlike CColorSpaceConverter, this handles grey planes but never changes the channel order, so
// BGRA8 to ARGB32F is refused. A failing status from the primitive is returned as false.
bool CConvert8u32f::Process(CFrame* src, CFrame* dst)
{
    if (!src || !dst || Layout(src) == LayoutClass::None || Layout(dst) == LayoutClass::None)
        return false;
    const int from = src->m_pfPixelFormat, to = dst->m_pfPixelFormat;
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    auto* s32 = reinterpret_cast<Ipp32f*>(src->m_pBuffer);
    auto* d32 = reinterpret_cast<Ipp32f*>(dst->m_pBuffer);
    // Spans stay in bytes on the float side too, because the primitives take their steps in bytes.
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    if ((from == PixelFormatBGRA32F && to == PixelFormatBGRA8) || (from == PixelFormatARGB32F && to == PixelFormatARGB8))
        return IppSucceeded(ippiScale_32f8u_C4R(s32, ss, dst->m_pBuffer, ds, size, 0.0f, 1.0f));
    if (from == PixelFormatGray32F && to == PixelFormatGray8)
        return IppSucceeded(ippiScale_32f8u_C1R(s32, ss, dst->m_pBuffer, ds, size, 0.0f, 1.0f));
    if ((from == PixelFormatBGRA8 && to == PixelFormatBGRA32F) || (from == PixelFormatARGB8 && to == PixelFormatARGB32F))
        return IppSucceeded(ippiScale_8u32f_C4R(src->m_pBuffer, ss, d32, ds, size, 0.0f, 1.0f));
    if (from == PixelFormatGray8 && to == PixelFormatGray32F)
        return IppSucceeded(ippiScale_8u32f_C1R(src->m_pBuffer, ss, d32, ds, size, 0.0f, 1.0f));
    return false;
}

// Passing the frame as both source and destination selects the in-place reversal.
bool CSwapFormat::Process(CFrame* frame) { return CChannelReverse().Process(frame, frame); }

bool CSwapFormat::Process(CFrame* src, CFrame* dst) { return CChannelReverse().Process(src, dst); }

namespace {

// Rows of both packers; a row is skipped when a frame has no buffer.
template <int SrcDepth, int DstDepth, class Pixel>
bool Repack(CFrame* src, CFrame* dst, Pixel pixel)
{
    if (!src || !dst)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    // An empty rectangle succeeds before the depths are looked at, so even frames of the wrong
    // depth give true when there is nothing to convert.
    if (s.Empty())
        return true;
    // The depths are checked: other frames would be read or written past
    // their rows.
    if (src->m_nDepth != SrcDepth || dst->m_nDepth != DstDepth)
        return false;
    if (!src->m_pBuffer || !dst->m_pBuffer)
        return true;
    if (!IsRawFrame(src, SrcDepth) || !IsRawFrame(dst, DstDepth))
        return false;
    // Each row is located afresh through Row, so padding after the pixels is never converted. The
    // depths serve as pixel strides within the row.
    for (int y = 0; y < s.height; ++y) {
        const unsigned char* in = Row<unsigned char>(src, y);
        unsigned char* out = Row<unsigned char>(dst, y);
        for (int x = 0; x < s.width; ++x)
            pixel(in + SrcDepth * x, out + DstDepth * x);
    }
    return true;
}

}  // namespace

// With alpha 255, (10, 20, 30) becomes (30, 20, 10, 255). The frames must not share a buffer: the
// fourth byte of pixel 0 would overwrite the first input byte of pixel 1.
bool CRGB24ToRGB32::Process(CFrame* src, CFrame* dst, unsigned char alpha)
{
    return Repack<3, 4>(src, dst, [alpha](const unsigned char* in, unsigned char* out) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = alpha;
    });
}

bool CRGB32ToRGB24::Process(CFrame* src, CFrame* dst)
{
    return Repack<4, 3>(src, dst, [](const unsigned char* in, unsigned char* out) {
        // The three bytes are read before any is written. Since output at 3 * x never runs ahead
        // of input at 4 * x, a row can be packed onto itself.
        const unsigned char p0 = in[0], p1 = in[1], p2 = in[2];
        out[0] = p2;
        out[1] = p1;
        out[2] = p0;
    });
}

bool CRGBToGray::Process(CFrame& src, CFrame& dst, MemoryAllocator*)
{
    const int depth = src.m_nDepth;
    if (depth != 3 && depth != 4 && depth != 16)
        return false;
    // A depth of 1 admits byte planes; the format test is what lets a float plane through. Which
    // of them suits the source is settled in the branches below.
    if (dst.m_nDepth != 1 && dst.m_pfPixelFormat != PixelFormatGray32F)
        return false;
    const IppiSize size = GetCommonSize({&src, &dst}).Ipp();
    // Weights follow memory order, so blue's 0.114 comes first for BGRA and last when the pointer
    // has been moved past a leading alpha.
    static const Ipp32f bgrWeights[3] = {0.114f, 0.587f, 0.299f};
    static const Ipp32f rgbWeights[3] = {0.299f, 0.587f, 0.114f};
    if (depth == 4) {
        // An 8-bit source writes bytes: its grey plane must be one byte deep.
        if (Layout(&src) != LayoutClass::Byte4 || !IsRawFrame(&dst, 1))
            return false;
        // The primitive weighs the first three samples it is given. For alpha-first pixels the
        // pointer moves on by one byte so that these are R, G, B and not A, R, G.
        if (src.m_pfPixelFormat == PixelFormatBGRA8)
            ippiColorToGray_8u_AC4C1R(src.m_pBuffer, src.m_nByteSpan, dst.m_pBuffer, dst.m_nByteSpan, size, bgrWeights);
        else
            ippiColorToGray_8u_AC4C1R(src.m_pBuffer + 1, src.m_nByteSpan, dst.m_pBuffer, dst.m_nByteSpan, size, rgbWeights);
        return true;
    }
    if (depth == 16) {
        // A float source writes floats: its grey plane must be a float plane.
        if (Layout(&src) != LayoutClass::Float4 || Layout(&dst) != LayoutClass::Float1)
            return false;
        const auto* from = reinterpret_cast<const Ipp32f*>(src.m_pBuffer);
        auto* to = reinterpret_cast<Ipp32f*>(dst.m_pBuffer);
        if (src.m_pfPixelFormat == PixelFormatBGRA32F)
            ippiColorToGray_32f_AC4C1R(from, src.m_nByteSpan, to, dst.m_nByteSpan, size, bgrWeights);
        else
            ippiColorToGray_32f_AC4C1R(from + 1, src.m_nByteSpan, to, dst.m_nByteSpan, size, rgbWeights);
        return true;
    }
    if (!IsRawFrame(&src, 3) || !IsRawFrame(&dst, 1))
        return false;
    // Packed pixels use the primitive's built-in weights, with the first byte taken as red. Here
    // the result is the primitive's status, while the branches above report true once the layouts
    // are accepted.
    return IppSucceeded(ippiRGBToGray_8u_C3C1R(src.m_pBuffer, src.m_nByteSpan, dst.m_pBuffer, dst.m_nByteSpan, size));
}

bool CGrayToRGB::Process(CFrame& src, CFrame& dst)
{
    // Anything other than the two BGRA formats is treated as alpha-first, so grey goes to channels
    // 1..3 and alpha is channel 0.
    const bool alphaLast = dst.m_pfPixelFormat == PixelFormatBGRA8 || dst.m_pfPixelFormat == PixelFormatBGRA32F;
    const int first = alphaLast ? 0 : 1;
    CCopyPlane copy;
    bool ok = true;
    // The copy stands before "&& ok", so the remaining channels are still attempted after one has
    // failed, and the failure is kept.
    for (int c = first; c < first + 3; ++c)
        ok = copy.Process(&src, &dst, 0, c) && ok;
    ok = CSetChannelColor().Process(&dst, alphaLast ? 3u : 0u, 255u) && ok;
    return ok;
}

namespace {

// One byte conversion between two four-byte frames.
template <class Primitive>
bool ConvertBytes(CFrame* src, CFrame* dst, Primitive primitive, int srcDepth, int dstDepth)
{
    // The depth check ties each frame to the pixel size its primitive assumes; without it a row
    // could be read or written past its end.
    if (!src || !dst || !IsRawFrame(src, srcDepth) || !IsRawFrame(dst, dstDepth))
        return false;
    return IppSucceeded(primitive(src->m_pBuffer, src->m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan,
                                  GetCommonSize({src, dst}).Ipp()));
}

}  // namespace

bool CRGBToYCbCr::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiRGBToYCbCr_8u_AC4R, 4, 4); }

bool CYCbCrToRGB::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiYCbCrToRGB_8u_AC4R, 4, 4); }

bool CRGBToYUV::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiRGBToYUV_8u_AC4R, 4, 4); }

bool CYUVToRGB::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiYUVToRGB_8u_AC4R, 4, 4); }

// Two YUY2 pixels share one chroma pair and occupy four bytes, hence 2 bytes per source pixel
// against 3 per output pixel, and hence the even widths.
bool CYUY2ToRGB24::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiYCbCr422ToRGB_8u_C2C3R, 2, 3); }

bool CRGB24ToYUY2::Process(CFrame* src, CFrame* dst) { return ConvertBytes(src, dst, ippiRGBToYCbCr422_8u_C3C2R, 3, 2); }

}  // namespace Processors
