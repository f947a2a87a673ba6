/*
 * Reverses, reorders and inverts the channels of pixels, and turns frames upside down. The frame
 * methods first match the layout, returning false for one they do not handle, then work on bytes
 * or floats over the pixels alone, stepping by the frame's byte span so that row padding stays
 * untouched. With two frames the area is their common size. Byte reordering in place and the flips
 * go through IPP calls; the other work is done in loops here.
 */
#include "Processors/Channels.h"

#include "Platform/ipp/ippi_copy.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"

#include <cstdint>
#include <cstring>

// CInvertChannel's mask rests on this. The byte swap in CChannelReverse does not: it reverses a
// pixel in either byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "channel masks count bytes from the low end of a word");

namespace Processors {

namespace {

bool SameBuffer(CFrame const* a, CFrame const* b) { return a->m_pBuffer == b->m_pBuffer; }

void ReverseFloatsInPlace(CFrame* frame)
{
    const CommonSize size = FrameSize(frame);
    for (int y = 0; y < size.height; ++y) {
        float* p = Row<float>(frame, y);
        for (int x = 0; x < size.width; ++x, p += 4) {
            // Two saved values are enough: p[0] and p[1] are overwritten before p[3] and p[2] take
            // their old contents. (1, 2, 3, 4) becomes (4, 3, 2, 1).
            const float a = p[0], b = p[1];
            p[0] = p[3];
            p[1] = p[2];
            p[2] = b;
            p[3] = a;
        }
    }
}

}  // namespace

// The source's format alone picks the path; the destination is checked in the helper, where
// CommonLayout must give the class wanted for the pair. Reversing B, G, R, A gives A, R, G, B, and
// reversing again restores it, so one operation serves both directions.
bool CChannelReverse::Process(CFrame* src, CFrame* dst)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
        return Process8u(src, dst);
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return Process32f(src, dst);
    default:
        return false;
    }
}

bool CChannelReverse::Process8u(CFrame* src, CFrame* dst)
{
    if (CommonLayout({src, dst}) != LayoutClass::Byte4)
        return false;
    // In place the reversal is a channel permutation, output channel c taking input 3 - c, and it
    // covers dst's own size.
    if (SameBuffer(src, dst)) {
        unsigned int order[4] = {3, 2, 1, 0};
        Process8u(dst, order);
        return true;
    }
    const CommonSize size = GetCommonSize({src, dst});
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* s = Row<unsigned char>(src, y);
        unsigned char* d = Row<unsigned char>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        // The result counts the pixels already done, and the loop below goes on from there.
        // Without SIMD x stays 0 and that loop does the whole row.
        if (ipp_standin::UseSimd())
            x = ipp_standin::ReverseRow8u(s, d, size.width);
#endif
        for (; x < size.width; ++x) {
            // Copying through memcpy lets a pixel start at any byte address. As a word, 0x11223344
            // becomes 0x44332211: the four terms below give 0x11, 0x2200, 0x330000 and 0x44000000.
            std::uint32_t v;
            std::memcpy(&v, s + 4 * x, 4);
            // A byte swap written with shifts, which vectorise without SSSE3.
            v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
            std::memcpy(d + 4 * x, &v, 4);
        }
    }
    return true;
}

bool CChannelReverse::Process32f(CFrame* src, CFrame* dst)
{
    if (CommonLayout({src, dst}) != LayoutClass::Float4)
        return false;
    // The loop below would lose data in place: d[0] = s[3] destroys s[0] before d[3] reads it.
    if (SameBuffer(src, dst)) {
        ReverseFloatsInPlace(dst);
        return true;
    }
    const CommonSize size = GetCommonSize({src, dst});
    for (int y = 0; y < size.height; ++y) {
        const float* s = Row<float>(src, y);
        float* d = Row<float>(dst, y);
        for (int x = 0; x < size.width; ++x, s += 4, d += 4) {
            d[0] = s[3];
            d[1] = s[2];
            d[2] = s[1];
            d[3] = s[0];
        }
    }
    return true;
}

// order[c] names the channel whose old value lands in channel c, so {2, 1, 0, 3} swaps the first
// and the third.
bool CChannelReverse::Process(CFrame* frame, unsigned int* order)
{
    if (!frame || !frame->m_pBuffer || !order)
        return false;
    switch (Layout(frame)) {
    case LayoutClass::Byte4:
        return Process8u(frame, order);
    case LayoutClass::Float4: {
        // All four indices are checked before the first write, so a refused order leaves the frame
        // unchanged. Repeats are accepted: {0, 0, 0, 3} spreads the first channel over the next
        // two.
        for (int c = 0; c < 4; ++c)
            if (order[c] > 3)
                return false;
        const unsigned o0 = order[0], o1 = order[1], o2 = order[2], o3 = order[3];
        const CommonSize size = FrameSize(frame);
        for (int y = 0; y < size.height; ++y) {
            float* p = Row<float>(frame, y);
            for (int x = 0; x < size.width; ++x, p += 4) {
                // The whole pixel is saved because an arbitrary order may read a channel that has
                // already been overwritten, as {1, 0, 3, 2} does.
                const float old[4] = {p[0], p[1], p[2], p[3]};
                p[0] = old[o0];
                p[1] = old[o1];
                p[2] = old[o2];
                p[3] = old[o3];
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool CChannelReverse::Process8u(CFrame* frame, unsigned int* order)
{
    if (!order || Layout(frame) != LayoutClass::Byte4)
        return false;
    // A local copy keeps the caller's array unchanged. A very large unsigned index could turn
    // negative as an int, so everything above 3 is mapped to the same refused value.
    int dstOrder[4];
    for (int c = 0; c < 4; ++c)
        dstOrder[c] = order[c] > 3 ? 4 : static_cast<int>(order[c]);  // the primitive refuses 4
    return IppSucceeded(ippiSwapChannels_8u_C4IR(frame->m_pBuffer, frame->m_nByteSpan, FrameSize(frame).Ipp(), dstOrder));
}

bool CInvertChannel::Process(CFrame* frame, int channel)
{
    if (!frame)
        return false;
    // Rows are processed over the frame's width only: the row padding after
    // the last row's pixels may lie past the buffer (a view of a part of a
    // frame, or an unpadded last row).
    const CommonSize size = FrameSize(frame);
    // The float formats are recognised by number, the byte frames by IsRawFrame and their pixel
    // size. One-channel frames ignore channel, so any value of it is accepted there.
    const int f = frame->m_pfPixelFormat;
    if (f == PixelFormatBGRA32F || f == PixelFormatARGB32F) {
        if (channel < 0 || channel > 3 || Layout(frame) != LayoutClass::Float4)
            return false;
        for (int y = 0; y < size.height; ++y) {
            float* p = Row<float>(frame, y) + channel;
            // Nothing is clamped: 1.25 becomes -0.25.
            for (int x = 0; x < size.width; ++x)
                p[4 * x] = 1.0f - p[4 * x];
        }
        return true;
    }
    if (f == PixelFormatGray32F) {
        if (Layout(frame) != LayoutClass::Float1)
            return false;
        for (int y = 0; y < size.height; ++y) {
            float* p = Row<float>(frame, y);
            for (int x = 0; x < size.width; ++x)
                p[x] = 1.0f - p[x];
        }
        return true;
    }
    if (IsRawFrame(frame, 4)) {
        // This check must come before the mask is built, since shifting a 32-bit word by 32 or
        // more is undefined.
        if (channel < 0 || channel > 3)
            return false;
        // 255 - v is v ^ 0xFF: whole pixels as 32-bit words with the
        // channel's byte of the mask set.
        const std::uint32_t mask = 0xFFu << (8 * channel);
        // For channel 2 the mask is 0x00FF0000, so only the pixel's third byte changes: 200
        // becomes 55.
        for (int y = 0; y < size.height; ++y) {
            unsigned char* p = Row<unsigned char>(frame, y);
            for (int x = 0; x < size.width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, p + 4 * x, 4);
                v ^= mask;
                std::memcpy(p + 4 * x, &v, 4);
            }
        }
        return true;
    }
    if (IsRawFrame(frame, 1)) {
        for (int y = 0; y < size.height; ++y) {
            unsigned char* p = Row<unsigned char>(frame, y);
            for (int x = 0; x < size.width; ++x)
                p[x] = static_cast<unsigned char>(255 - p[x]);
        }
        return true;
    }
    return false;
}

// The pixels are addressed as one packed run of width * height, four bytes each, so rows must
// follow one another without padding.
bool CInvertChannel::Process(unsigned char* data, int channel, unsigned long, unsigned long width, unsigned long height)
{
    if (channel < 0 || channel > 3 || !data)
        return false;
    const unsigned long n = width * height;
    for (unsigned long i = 0; i < n; ++i)
        data[4 * i + static_cast<unsigned long>(channel)] = static_cast<unsigned char>(255 - data[4 * i + static_cast<unsigned long>(channel)]);
    return true;
}

// Packed like the byte form, but with four floats to a pixel; results are not limited to 0..1.
bool CInvertChannel::Process(float* data, int channel, unsigned long, unsigned long width, unsigned long height)
{
    if (channel < 0 || channel > 3 || !data)
        return false;
    const unsigned long n = width * height;
    for (unsigned long i = 0; i < n; ++i)
        data[4 * i + static_cast<unsigned long>(channel)] = 1.0f - data[4 * i + static_cast<unsigned long>(channel)];
    return true;
}

namespace {

// Steps count samples of T, neither bytes nor pixels, and full is the value that 0 turns into.
// Each sample is read before its own place is written, so src and dst may be the same rows with
// the same step.
template <class T>
void InvertRows(const T* src, T* dst, int samplesPerRow, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep,
                T full)
{
    for (int y = 0; y < height; ++y, src += srcStep, dst += dstStep)
        for (int i = 0; i < samplesPerRow; ++i)
            dst[i] = static_cast<T>(full - src[i]);
}

}  // namespace

// The frame forms step by byte spans (which need not be whole pixels); the row
// kernels take steps in pixels.
bool CInvert::Process(CFrame* src, CFrame* dst)
{
    if (!src || !dst)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    const int f = src->m_pfPixelFormat;
    if (f == PixelFormatBGRA32F || f == PixelFormatARGB32F) {
        if (CommonLayout({src, dst}) != LayoutClass::Float4)
            return false;
        // The spans are divided by 4 to turn bytes into floats: a span of 96 bytes is a step of 24
        // samples, of which a row five pixels wide inverts 20. All four channels are inverted,
        // alpha included.
        InvertRows(reinterpret_cast<const float*>(src->m_pBuffer), reinterpret_cast<float*>(dst->m_pBuffer), size.width * 4,
                   size.height, src->m_nByteSpan / 4, dst->m_nByteSpan / 4, 1.0f);
        return true;
    }
    if (f == PixelFormatGray32F) {
        if (CommonLayout({src, dst}) != LayoutClass::Float1)
            return false;
        InvertRows(reinterpret_cast<const float*>(src->m_pBuffer), reinterpret_cast<float*>(dst->m_pBuffer), size.width,
                   size.height, src->m_nByteSpan / 4, dst->m_nByteSpan / 4, 1.0f);
        return true;
    }
    if (IsRawFrame(dst, 4) && IsRawFrame(src, 4)) {
        // T is named here because the literal 255 is an int and would conflict with the type
        // deduced from the pointers.
        InvertRows<unsigned char>(src->m_pBuffer, dst->m_pBuffer, size.width * 4, size.height, src->m_nByteSpan,
                                  dst->m_nByteSpan, 255);
        return true;
    }
    if (IsRawFrame(dst, 1) && IsRawFrame(src, 1)) {
        InvertRows<unsigned char>(src->m_pBuffer, dst->m_pBuffer, size.width, size.height, src->m_nByteSpan,
                                  dst->m_nByteSpan, 255);
        return true;
    }
    return false;
}

bool CInvert::Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    // An empty area counts as success, and neither pointer is used.
    if (width == 0 || height == 0)
        return true;
    // Steps arrive in pixels and leave in samples: 10 pixels become 40 bytes.
    InvertRows<unsigned char>(reinterpret_cast<unsigned char*>(src), reinterpret_cast<unsigned char*>(dst),
                              static_cast<int>(width) * 4, static_cast<int>(height), static_cast<std::ptrdiff_t>(srcStep) * 4,
                              static_cast<std::ptrdiff_t>(dstStep) * 4, 255);
    return true;
}

bool CInvert::Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    if (width == 0 || height == 0)
        return true;
    // The same factor of 4 gives floats here, so a step of 10 pixels is 40 floats, or 160 bytes.
    InvertRows(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), static_cast<int>(width) * 4,
               static_cast<int>(height), static_cast<std::ptrdiff_t>(srcStep) * 4, static_cast<std::ptrdiff_t>(dstStep) * 4, 1.0f);
    return true;
}

// Mirroring about the horizontal axis exchanges rows: row y trades places with row height - 1 - y,
// and the order within a row stays. One-channel layouts are refused.
bool CFlip::Process(CFrame* frame)
{
    const IppiSize size = FrameSize(frame).Ipp();
    switch (Layout(frame)) {
    case LayoutClass::Float4:
        // Floats move as 32-bit integers, so every bit pattern survives.
        return IppSucceeded(ippiMirror_32s_C4IR(reinterpret_cast<Ipp32s*>(frame->m_pBuffer), frame->m_nByteSpan, size, ippAxsHorizontal));
    case LayoutClass::Byte4:
        return IppSucceeded(ippiMirror_8u_C4IR(frame->m_pBuffer, frame->m_nByteSpan, size, ippAxsHorizontal));
    default:
        return false;
    }
}

// Rows are mirrored within the common size, so with a taller source the first row written is the
// last row of the shared area, not of the source.
bool CFlip::Process(CFrame* src, CFrame* dst)
{
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    switch (CommonLayout({src, dst})) {
    case LayoutClass::Float4:
        return IppSucceeded(ippiMirror_32s_C4R(reinterpret_cast<Ipp32s*>(src->m_pBuffer), src->m_nByteSpan,
                                               reinterpret_cast<Ipp32s*>(dst->m_pBuffer), dst->m_nByteSpan, size, ippAxsHorizontal));
    case LayoutClass::Byte4:
        return IppSucceeded(ippiMirror_8u_C4R(src->m_pBuffer, src->m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan, size, ippAxsHorizontal));
    default:
        return false;
    }
}

}  // namespace Processors
