/*
 * Copies whole frames, rectangles and single channels, fills frames or channels with a colour, and
 * builds borders around an image. Each entry point first settles how the pixels are stored, from
 * the format, the depth and the raw-frame checks, then cuts the area to what both frames hold, and
 * lastly calls the matching IPP primitive or, for float borders, moves the rows itself. Pixels are
 * moved as stored, with no conversion between byte and float samples and no reordering of
 * channels. The methods differ in how they treat empty or negative rectangles, so they cannot be
 * swapped freely.
 */
#include "Processors/Copy.h"

#include "Platform/ipp/ippi_copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cstring>

namespace Processors {

namespace {

bool IsFloat4Format(int f) { return f == PixelFormatBGRA32F || f == PixelFormatARGB32F; }
bool IsByte4Format(int f) { return f == PixelFormatBGRA8 || f == PixelFormatARGB8; }

// Copies `size` pixels of `depth` bytes with the primitive that fits.
bool CopyBlock(CFrame* src, unsigned char* from, CFrame* dst, unsigned char* to, IppiSize size, LayoutClass layout)
{
    // from and to may point inside the frames. The row steps still come from the whole frames, so
    // a rectangle needs nothing more than shifted start addresses.
    switch (layout) {
    case LayoutClass::Float4:
        return IppSucceeded(ippiCopy_32f_C4R(reinterpret_cast<Ipp32f*>(from), src->m_nByteSpan, reinterpret_cast<Ipp32f*>(to),
                                             dst->m_nByteSpan, size));
    case LayoutClass::Byte4:
        return IppSucceeded(ippiCopy_8u_C4R(from, src->m_nByteSpan, to, dst->m_nByteSpan, size));
    case LayoutClass::Float1:
        return IppSucceeded(ippiCopy_32f_C1R(reinterpret_cast<Ipp32f*>(from), src->m_nByteSpan, reinterpret_cast<Ipp32f*>(to),
                                             dst->m_nByteSpan, size));
    case LayoutClass::Byte1:
        return IppSucceeded(ippiCopy_8u_C1R(from, src->m_nByteSpan, to, dst->m_nByteSpan, size));
    default:
        return false;
    }
}

// The class a copy uses: the source's own layout when both frames agree on
// it; for any other format a byte copy between two frames of depth 1.
LayoutClass CopyLayout(CFrame* src, CFrame* dst)
{
    if (!src || !dst)
        return LayoutClass::None;
    const LayoutClass c = Layout(src);
    // One-byte frames are matched by raw depth alone, so their two pixel formats may differ. A
    // source whose layout is unknown gets the same chance.
    if (c == LayoutClass::Byte1 || c == LayoutClass::None)
        return IsRawFrame(src, 1) && IsRawFrame(dst, 1) ? LayoutClass::Byte1 : LayoutClass::None;
    return Layout(dst) == c ? c : LayoutClass::None;
}

}  // namespace

bool CCopy::Process(CFrame* src, CFrame* dst)
{
    const LayoutClass layout = CopyLayout(src, dst);
    if (layout == LayoutClass::None)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    // An empty common size reaches the primitive, which reports it as an error; the rectangle
    // overload below counts an empty area as success.
    return CopyBlock(src, src->m_pBuffer, dst, dst->m_pBuffer, size.Ipp(), layout);
}

bool CCopy::Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY)
{
    if (!src || !dst)
        return false;
    const int srcW = std::max(0, src->m_nWidth), srcH = std::max(0, src->m_nHeight);
    const int dstW = std::max(0, dst->m_nWidth), dstH = std::max(0, dst->m_nHeight);
    // A negative start is moved to 0 without shortening the rectangle: x = -10 with width 50
    // copies columns 0 to 49, not 0 to 39. A start past the end becomes the frame's size and
    // leaves a width of 0.
    x = std::min(std::max(x, 0), srcW);
    y = std::min(std::max(y, 0), srcH);
    dstX = std::min(std::max(dstX, 0), dstW);
    dstY = std::min(std::max(dstY, 0), dstH);
    width = std::min({width, srcW - x, dstW - dstX});
    height = std::min({height, srcH - y, dstH - dstY});
    // This comes before the depth and layout checks, so an empty rectangle succeeds even between
    // frames that could not be copied.
    if (width <= 0 || height <= 0)
        return true;
    if (src->m_nDepth != dst->m_nDepth)
        return false;
    const LayoutClass layout = CopyLayout(src, dst);
    if (layout == LayoutClass::None)
        return false;
    return CopyBlock(src, PixelAddress(src, x, y), dst, PixelAddress(dst, dstX, dstY), IppiSize{width, height}, layout);
}

namespace {

// Extract takes one channel of a four-channel frame into a one-channel frame, Insert does the
// reverse, and Between copies one channel of a four-channel frame into a channel of another.
enum class PlaneMove { None, Extract, Insert, Between };

// What CCopyPlane does for a pair of frames: decided by the source's format
// and the two depths; isFloat tells the sample type.
PlaneMove PlaneMoveOf(CFrame* src, CFrame* dst, bool* isFloat)
{
    if (!src || !dst)
        return PlaneMove::None;
    const int f = src->m_pfPixelFormat;
    // The source's format has to be looked at before the depths, because depth 4 is ambiguous: it
    // is one float sample in this branch and four byte samples in the branch below. A float source
    // thus pairs only with destinations of 4-byte samples.
    if (f == PixelFormatBGRA32F || f == PixelFormatARGB32F || f == PixelFormatGray32F) {
        *isFloat = true;
        if (Layout(src) == LayoutClass::None)
            return PlaneMove::None;
        if (src->m_nDepth == 16 && IsRawFrame(dst, 4, 4))
            return PlaneMove::Extract;
        if (src->m_nDepth == 4 && IsRawFrame(dst, 16, 4))
            return PlaneMove::Insert;
        if (src->m_nDepth == 16 && IsRawFrame(dst, 16, 4))
            return PlaneMove::Between;
        return PlaneMove::None;
    }
    *isFloat = false;
    // A byte source is either a true four-channel layout or a raw frame of depth 1. Two depth-1
    // frames match none of the moves that follow and give None; CCopy handles that pair.
    if (!(IsByte4Format(f) && Layout(src) == LayoutClass::Byte4) && !(IsRawFrame(src, 1)))
        return PlaneMove::None;
    if (src->m_nDepth == 4 && IsRawFrame(dst, 1))
        return PlaneMove::Extract;
    if (src->m_nDepth == 1 && IsRawFrame(dst, 4))
        return PlaneMove::Insert;
    if (src->m_nDepth == 4 && IsRawFrame(dst, 4))
        return PlaneMove::Between;
    return PlaneMove::None;
}

bool ValidChannel(int c) { return c >= 0 && c <= 3; }

bool MovePlane(PlaneMove move, bool isFloat, CFrame* src, unsigned char* from, int srcChannel, CFrame* dst,
               unsigned char* to, int dstChannel, IppiSize size)
{
    // Channel indices count samples and addresses count bytes, so channel 2 lies 8 bytes into a
    // float pixel and 2 bytes into a byte pixel. The one-channel side has no index, and whatever
    // the caller passed for it is ignored.
    const int sample = isFloat ? 4 : 1;
    // Channel indices are checked before they become pointer offsets: an
    // index past 3 would reach into the next pixel, or past the buffer.
    if ((move == PlaneMove::Extract || move == PlaneMove::Between) && !ValidChannel(srcChannel))
        return false;
    if ((move == PlaneMove::Insert || move == PlaneMove::Between) && !ValidChannel(dstChannel))
        return false;
    if (move == PlaneMove::Extract || move == PlaneMove::Between)
        from += srcChannel * sample;
    if (move == PlaneMove::Insert || move == PlaneMove::Between)
        to += dstChannel * sample;
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    auto* f32 = reinterpret_cast<Ipp32f*>(from);
    auto* t32 = reinterpret_cast<Ipp32f*>(to);
    switch (move) {
    case PlaneMove::Extract:
        return IppSucceeded(isFloat ? ippiCopy_32f_C4C1R(f32, ss, t32, ds, size) : ippiCopy_8u_C4C1R(from, ss, to, ds, size));
    // Only the chosen channel is written; the other three channels of dst keep their values.
    case PlaneMove::Insert:
        return IppSucceeded(isFloat ? ippiCopy_32f_C1C4R(f32, ss, t32, ds, size) : ippiCopy_8u_C1C4R(from, ss, to, ds, size));
    case PlaneMove::Between:
        return IppSucceeded(isFloat ? ippiCopy_32f_C4CR(f32, ss, t32, ds, size) : ippiCopy_8u_C4CR(from, ss, to, ds, size));
    default:
        return false;
    }
}

}  // namespace

// Works from the top left corner of both frames. The row and column filters call it with channels
// 0 and 0 to bring back the source's alpha in ARGB frames, where alpha comes first.
bool CCopyPlane::Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel)
{
    bool isFloat = false;
    const PlaneMove move = PlaneMoveOf(src, dst, &isFloat);
    if (move == PlaneMove::None)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    return MovePlane(move, isFloat, src, src->m_pBuffer, srcChannel, dst, dst->m_pBuffer, dstChannel, size.Ipp());
}

bool CCopyPlane::Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel, int dstX, int dstY)
{
    bool isFloat = false;
    const PlaneMove move = PlaneMoveOf(src, dst, &isFloat);
    // Placement is offered only between a one-channel and a four-channel frame; a move between two
    // four-channel frames is refused.
    if (move != PlaneMove::Extract && move != PlaneMove::Insert)
        return false;
    if (dstX < 0 || dstY < 0)
        return false;
    // The placed rectangle is cut to the destination instead of running past it.
    CommonSize size = GetCommonSize({src, dst});
    // Only the destination is offset; the source is read from its origin. With 100 source columns,
    // 120 destination columns and dstX 40, the common width of 100 is cut to 80. An offset past
    // the edge makes the size empty and fails.
    size.width = std::min(size.width, dst->m_nWidth - dstX);
    size.height = std::min(size.height, dst->m_nHeight - dstY);
    if (size.Empty())
        return false;
    return MovePlane(move, isFloat, src, src->m_pBuffer, srcChannel, dst, PixelAddress(dst, dstX, dstY), dstChannel,
                     size.Ipp());
}

bool CSetColor::Process(CFrame* frame, unsigned int colour)
{
    if (!frame)
        return false;
    const int f = frame->m_pfPixelFormat;
    const IppiSize size = FrameSize(frame).Ipp();
    if (f == PixelFormatBGRA32F || f == PixelFormatARGB32F || f == PixelFormatGray32F) {
        float value[4];
        UnpackColour(colour, f, value);
        auto* data = reinterpret_cast<Ipp32f*>(frame->m_pBuffer);
        // The format has only settled that samples are floats; the depth decides between four
        // channels and one. A one-channel frame takes just the lowest byte of the colour, scaled
        // by kInv255.
        if (IsRawFrame(frame, 16, 4))
            return IppSucceeded(ippiSet_32f_C4R(value, data, frame->m_nByteSpan, size));
        if (IsRawFrame(frame, 4, 4))
            return IppSucceeded(ippiSet_32f_C1R((colour & 0xFF) * kInv255, data, frame->m_nByteSpan, size));
        return false;
    }
    if (IsByte4Format(f)) {
        if (Layout(frame) != LayoutClass::Byte4)
            return false;
        unsigned char value[4];
        UnpackColour(colour, f, value);
        return IppSucceeded(ippiSet_8u_C4R(value, frame->m_pBuffer, frame->m_nByteSpan, size));
    }
    if (IsRawFrame(frame, 1))
        return IppSucceeded(ippiSet_8u_C1R(static_cast<Ipp8u>(colour & 0xFF), frame->m_pBuffer, frame->m_nByteSpan, size));
    return false;
}

bool CSetChannelColor::Process(CFrame* frame, unsigned int channel, unsigned int value)
{
    // channel is a position in memory, not a colour: 0 is blue in a BGRA frame and alpha in an
    // ARGB frame. Being unsigned, a negative argument turns into a large number and is refused
    // here as well.
    if (channel > 3)
        return false;
    const IppiSize size = FrameSize(frame).Ipp();
    switch (Layout(frame)) {
    case LayoutClass::Float4:
        // The offset is added after the cast, so it counts floats; the primitive then writes every
        // fourth sample from there.
        return IppSucceeded(ippiSet_32f_C4CR((value & 0xFF) * kInv255, reinterpret_cast<Ipp32f*>(frame->m_pBuffer) + channel,
                                             frame->m_nByteSpan, size));
    case LayoutClass::Byte4:
        return IppSucceeded(ippiSet_8u_C4CR(static_cast<Ipp8u>(value & 0xFF), frame->m_pBuffer + channel, frame->m_nByteSpan, size));
    default:
        return false;
    }
}

namespace {

struct BorderImage {
    unsigned char* data;
    IppiSize size;
};

// The image that CFillBorder places: the inner part of src when it shares the
// buffer or the size of dst (an effect filling the margins around what it has
// just written into the centre), else the whole of src.
bool FindBorderImage(CFrame* src, CFrame* dst, int borderX, int borderY, BorderImage* image)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || borderX < 0 || borderY < 0)
        return false;
    // Either test selects the inner part: a frame 106 wide with borderX 5 gives an image 96 wide
    // that starts at column 5. With separate buffers and different sizes the whole source is the
    // image, and dst needs room for the borders around it.
    if (src->m_pBuffer == dst->m_pBuffer || (src->m_nWidth == dst->m_nWidth && src->m_nHeight == dst->m_nHeight)) {
        image->data = PixelAddress(src, borderX, borderY);
        image->size = IppiSize{src->m_nWidth - 2 * borderX, src->m_nHeight - 2 * borderY};
    } else {
        image->data = src->m_pBuffer;
        image->size = IppiSize{src->m_nWidth, src->m_nHeight};
    }
    // The image must exist and fit inside dst beside its left and top borders.
    return image->size.width >= 1 && image->size.height >= 1
           && static_cast<long long>(image->size.width) + borderX <= dst->m_nWidth
           && static_cast<long long>(image->size.height) + borderY <= dst->m_nHeight;
}

}  // namespace

bool CFillBorder::Process(CFrame* src, CFrame* dst, int borderX, int borderY)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    const int f = src->m_pfPixelFormat;
    if (f == PixelFormatBGRA32F || f == PixelFormatARGB32F || f == PixelFormatGray32F)
        return Process32f(src, dst, borderX, borderY);
    if (IsByte4Format(f) || (src->m_nDepth == 1 && dst->m_nDepth == 1))
        return Process8u(src, dst, borderX, borderY);
    return false;
}

bool CFillBorder::Process8u(CFrame* src, CFrame* dst, int borderX, int borderY)
{
    if (!src || !dst || src->m_pfPixelFormat == PixelFormatBGRA32F)
        return false;
    const bool four = src->m_nDepth == 4 && dst->m_nDepth == 4;
    const bool one = src->m_nDepth == 1 && dst->m_nDepth == 1;
    if (!four && !one)
        return false;
    const int depth = src->m_nDepth;
    if (!IsRawFrame(src, depth) || !IsRawFrame(dst, depth))
        return false;
    if (IsByte4Format(src->m_pfPixelFormat) && Layout(src) != LayoutClass::Byte4)
        return false;
    BorderImage image;
    if (!FindBorderImage(src, dst, borderX, borderY, &image))
        return false;
    const IppiSize dstSize{dst->m_nWidth, dst->m_nHeight};
    // IPP takes the top border before the left one, hence borderY ahead of borderX. The right and
    // bottom borders follow from the two sizes.
    const IppStatus status = four ? ippiCopyReplicateBorder_8u_C4R(image.data, src->m_nByteSpan, image.size, dst->m_pBuffer,
                                                                   dst->m_nByteSpan, dstSize, borderY, borderX)
                                  : ippiCopyReplicateBorder_8u_C1R(image.data, src->m_nByteSpan, image.size, dst->m_pBuffer,
                                                                   dst->m_nByteSpan, dstSize, borderY, borderX);
    return IppSucceeded(status);
}

bool CFillBorder::Process32f(CFrame* src, CFrame* dst, int borderX, int borderY)
{
    if (!src || !dst)
        return false;
    const int depth = src->m_nDepth;
    if ((depth != 16 && depth != 4) || !IsRawFrame(src, depth, 4) || !IsRawFrame(dst, depth, 4))
        return false;
    BorderImage image;
    if (!FindBorderImage(src, dst, borderX, borderY, &image))
        return false;
    // From here on pixels are plain blocks of bytes, so one- and four-channel frames share the
    // same code.
    const std::size_t pixel = static_cast<std::size_t>(depth);
    const int right = borderX + image.size.width;  // first column right of the image
    // Image rows are moved into place first (bottom-up when they move down in
    // memory, so that an image inside dst is read before it is overwritten),
    // then each placed row is extended left and right; rows above and below
    // repeat the first and the last extended row.
    auto moveRow = [&](int y) {
        unsigned char* to = PixelAddress(dst, borderX, borderY + y);
        const unsigned char* from = image.data + static_cast<std::ptrdiff_t>(y) * src->m_nByteSpan;
        // An image that already sits in its place, as when a frame fills its own margins, is not
        // moved. Otherwise a row may overlap its own target within one buffer, which memmove
        // allows and memcpy does not.
        if (to != from)
            std::memmove(to, from, pixel * static_cast<std::size_t>(image.size.width));
    };
    if (PixelAddress(dst, borderX, borderY) > image.data) {
        for (int y = image.size.height - 1; y >= 0; --y)
            moveRow(y);
    } else {
        for (int y = 0; y < image.size.height; ++y)
            moveRow(y);
    }
    // With borderX 3 and an image 10 wide, right is 13: columns 0 to 2 repeat column 3, and
    // columns from 13 on repeat column 12. This must follow the moves, since it reads the edge
    // pixels from dst.
    for (int y = borderY; y < borderY + image.size.height; ++y) {
        unsigned char* row = Row<unsigned char>(dst, y);
        const unsigned char* first = row + static_cast<std::ptrdiff_t>(borderX) * depth;
        const unsigned char* last = row + static_cast<std::ptrdiff_t>(right - 1) * depth;
        for (int x = 0; x < borderX; ++x)
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * depth, first, pixel);
        for (int x = right; x < dst->m_nWidth; ++x)
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * depth, last, pixel);
    }
    const std::size_t rowBytes = pixel * static_cast<std::size_t>(dst->m_nWidth);
    // Whole rows are copied after they have been widened, so each corner area takes the colour of
    // the nearest image corner. In the other order the corners would be filled with old contents
    // of dst.
    for (int y = 0; y < borderY; ++y)
        std::memcpy(Row<unsigned char>(dst, y), Row<unsigned char>(dst, borderY), rowBytes);
    for (int y = borderY + image.size.height; y < dst->m_nHeight; ++y)
        std::memcpy(Row<unsigned char>(dst, y), Row<unsigned char>(dst, borderY + image.size.height - 1), rowBytes);
    return true;
}

// Places a rectangle of src in dst and paints the rest of dst with the colour. Unlike the
// rectangle copy in CCopy, negative offsets fail instead of being moved to 0, and an empty
// rectangle is a failure.
bool CCopyConstBorder::Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY,
                               unsigned int colour)
{
    if (!src || !dst || x < 0 || y < 0 || dstX < 0 || dstY < 0)
        return false;
    width = std::min({width, src->m_nWidth - x, dst->m_nWidth - dstX});
    height = std::min({height, src->m_nHeight - y, dst->m_nHeight - dstY});
    if (src->m_nDepth != dst->m_nDepth)
        return false;
    if (width < 1 || height < 1)
        return false;  // the primitives report an empty region as an error
    const int f = src->m_pfPixelFormat;
    const IppiSize rect{width, height};
    const IppiSize dstSize{dst->m_nWidth, dst->m_nHeight};
    if (IsFloat4Format(f)) {
        if (Layout(src) != LayoutClass::Float4 || Layout(dst) != LayoutClass::Float4)
            return false;
        float value[4];
        UnpackColour(colour, dst->m_pfPixelFormat, value);
        // The whole destination is painted first and the rectangle laid over it. src and dst must
        // therefore be separate buffers, or the fill would wipe out the pixels before they are
        // copied.
        if (!IppSucceeded(ippiSet_32f_C4R(value, reinterpret_cast<Ipp32f*>(dst->m_pBuffer), dst->m_nByteSpan, dstSize)))
            return false;
        return IppSucceeded(ippiCopy_32f_C4R(reinterpret_cast<Ipp32f*>(PixelAddress(src, x, y)), src->m_nByteSpan,
                                             reinterpret_cast<Ipp32f*>(PixelAddress(dst, dstX, dstY)), dst->m_nByteSpan, rect));
    }
    if (IsByte4Format(f)) {
        if (Layout(src) != LayoutClass::Byte4 || Layout(dst) != LayoutClass::Byte4)
            return false;
        // The border value goes in blue, green, red, alpha order whatever the
        // layout, as the border primitive has always been given it.
        const Ipp8u value[4] = {static_cast<Ipp8u>(colour & 0xFF), static_cast<Ipp8u>((colour >> 8) & 0xFF),
                                static_cast<Ipp8u>((colour >> 16) & 0xFF), static_cast<Ipp8u>((colour >> 24) & 0xFF)};
        // Border and image are written in one call here. As in CFillBorder, the top offset comes
        // before the left one.
        return IppSucceeded(ippiCopyConstBorder_8u_C4R(PixelAddress(src, x, y), src->m_nByteSpan, rect, dst->m_pBuffer,
                                                       dst->m_nByteSpan, dstSize, dstY, dstX, value));
    }
    if (IsRawFrame(src, 1) && IsRawFrame(dst, 1))
        return IppSucceeded(ippiCopyConstBorder_8u_C1R(PixelAddress(src, x, y), src->m_nByteSpan, rect, dst->m_pBuffer,
                                                       dst->m_nByteSpan, dstSize, dstY, dstX, static_cast<Ipp8u>(colour & 0xFF)));
    return false;
}

}  // namespace Processors
