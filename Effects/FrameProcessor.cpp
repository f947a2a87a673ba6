#include "Effects/FrameProcessor.h"

#include "Common/FramePool.h"
#include "Platform/ipp/ippi_color.h"
#include "Platform/ipp/ippi_resize.h"
#include "Processors/Arithmetic.h"
#include "Processors/Channels.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Processors/Mix.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

CFrame View(FrameParams const* p)
{
    CFrame f;
    f.Init(p);
    return f;
}

// Resize codes of the host: 0 nearest neighbour, 2 cubic, anything else linear.
int InterpolationMode(int interpolation)
{
    switch (interpolation) {
    case 0: return IPPI_INTER_NN;
    case 2: return IPPI_INTER_CUBIC;
    default: return IPPI_INTER_LINEAR;
    }
}

// The pixel class of a record for the resizes: 8-bit or float four-channel,
// with a row long enough for its width.
Processors::LayoutClass ResizeClass(FrameParams const* p)
{
    const CFrame view = View(p);
    const Processors::LayoutClass c = Processors::Layout(&view);
    return c == Processors::LayoutClass::Byte4 || c == Processors::LayoutClass::Float4 ? c
                                                                                         : Processors::LayoutClass::None;
}

// Turns the rows of a region upside down in place.
void FlipRows(unsigned char* base, int stride, int height, std::size_t bytes)
{
    std::vector<unsigned char> row(bytes);
    for (int i = 0; i < height / 2; ++i) {
        unsigned char* a = base + static_cast<std::ptrdiff_t>(i) * stride;
        unsigned char* b = base + static_cast<std::ptrdiff_t>(height - 1 - i) * stride;
        std::memcpy(row.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, row.data(), bytes);
    }
}

// Rows are addressed as the record gives them: row i at data + i * stride,
// whatever the sign of the stride. The resize takes positive steps only; its
// mapping is symmetric under a vertical flip, so bottom-up records are resized
// from their lowest row and the result turned over when the two records run
// in different directions.
bool ResizeRecords(Processors::LayoutClass c, unsigned char const* src, int srcStride, int srcWidth, int srcHeight,
                   FrameParams const* dst, int interpolation)
{
    if (srcWidth < 1 || srcHeight < 1 || dst->width < 1 || dst->height < 1)
        return false;
    const bool srcUp = srcStride < 0;
    const bool dstUp = dst->stride < 0;
    unsigned char const* srcLow = srcUp ? src + static_cast<std::ptrdiff_t>(srcHeight - 1) * srcStride : src;
    unsigned char* dstLow = dstUp ? dst->data + static_cast<std::ptrdiff_t>(dst->height - 1) * dst->stride : dst->data;
    const int srcStep = srcUp ? -srcStride : srcStride;
    const int dstStep = dstUp ? -dst->stride : dst->stride;

    const IppiSize srcSize = {srcWidth, srcHeight};
    const IppiRect srcROI = {0, 0, srcWidth, srcHeight};
    const IppiSize dstSize = {dst->width, dst->height};
    const double xFactor = static_cast<double>(dst->width) / srcWidth;
    const double yFactor = static_cast<double>(dst->height) / srcHeight;
    const int mode = InterpolationMode(interpolation);
    IppStatus status;
    if (c == Processors::LayoutClass::Float4)
        status = ippiResize_32f_C4R(reinterpret_cast<Ipp32f const*>(srcLow), srcSize, srcStep, srcROI,
                                    reinterpret_cast<Ipp32f*>(dstLow), dstStep, dstSize, xFactor, yFactor, mode);
    else
        status = ippiResize_8u_C4R(srcLow, srcSize, srcStep, srcROI, dstLow, dstStep, dstSize, xFactor, yFactor, mode);
    if (status != ippStsNoErr)
        return false;
    if (srcUp != dstUp)
        FlipRows(dstLow, dstStep, dst->height, static_cast<std::size_t>(dst->width) * dst->depth);
    return true;
}

// A record whose rows hold `rowBytes` bytes each. The YUY2 pair takes only
// rows that run upwards in memory.
bool RowsHold(FrameParams const* p, long long rowBytes, int height)
{
    return p->data && p->stride > 0 && (height < 2 || p->stride >= rowBytes);
}

}  // namespace

// A user of the engine's frame pool for its whole life: its operations draw
// scratch frames like the effects' renders.
FrameProcessor::FrameProcessor() { FramePool::EngineUserArrives(); }

FrameProcessor::~FrameProcessor() { FramePool::EngineUserLeaves(); }

HRESULT FrameProcessor::QueryInterface(_GUID const& id, void** out)
{
    if (!out)
        return E_FAIL;
    *out = nullptr;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_FrameProcessor)) {
        *out = static_cast<IFrameProcessor*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG FrameProcessor::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG FrameProcessor::Release()
{
    const int32_t left = --m_nRefCount;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

bool FrameProcessor::Copy(FrameParams* src, FrameParams* dst)
{
    if (!src || !dst)
        return false;
    // The pixels are copied as they are, whatever their channel order; the
    // view takes the plain format of the record's pixel size so that float
    // rows are copied whole.
    auto plain = [](FrameParams const* p) {
        PixelFormat format = PixelFormatBGRA8;
        if (p->depth == 16)
            format = PixelFormatBGRA32F;
        else if (p->depth == 1)
            format = PixelFormatGray8;
        CFrame f;
        f.Init(p->data, p->width, p->height, p->stride, p->depth, format, false);
        return f;
    };
    CFrame s = plain(src), d = plain(dst);
    return Processors::CCopy().Process(&s, &d);
}

bool FrameProcessor::Resize(FrameParams* src, FrameParams* dst, int interpolation)
{
    if (!src || !dst || !src->data || !dst->data)
        return false;
    // Float frames resize as float; an 8-bit resize of them would mix bytes
    // of different floats.
    const Processors::LayoutClass c = ResizeClass(src);
    if (c == Processors::LayoutClass::None || ResizeClass(dst) != c)
        return false;
    return ResizeRecords(c, src->data, src->stride, src->width, src->height, dst, interpolation);
}

bool FrameProcessor::ResizeCrop(FrameParams* src, tagRECT* rect, FrameParams* dst, int interpolation)
{
    if (!src || !rect || !dst || !src->data || !dst->data)
        return false;
    const Processors::LayoutClass c = ResizeClass(src);
    if (c == Processors::LayoutClass::None || ResizeClass(dst) != c)
        return false;
    // The inclusive rectangle must lie inside the source: anything else would
    // read outside it or give an infinite factor.
    if (rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top
        || rect->right >= src->width || rect->bottom >= src->height)
        return false;
    const int width = std::min(rect->right - rect->left + 1, dst->width);
    const int height = std::min(rect->bottom - rect->top + 1, dst->height);
    unsigned char const* origin = src->data + static_cast<std::ptrdiff_t>(rect->top) * src->stride
                                  + static_cast<std::ptrdiff_t>(rect->left) * src->depth;
    return ResizeRecords(c, origin, src->stride, width, height, dst, interpolation);
}

bool FrameProcessor::ReverseChannels(FrameParams* src, FrameParams* dst)
{
    if (!src || !dst)
        return false;
    CFrame s = View(src), d = View(dst);
    return Processors::CChannelReverse().Process(&s, &d);
}

// The four-channel side is B, G, R, A.
bool FrameProcessor::YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator*)
{
    if (!src || !dst)
        return false;
    const int width = std::min(src->width, dst->width);
    const int height = std::min(src->height, dst->height);
    if (width < 1 || height < 1 || !RowsHold(src, 2LL * width, height) || !RowsHold(dst, 4LL * width, height))
        return false;
    return ippiYCbCr422ToBGR_8u_C2C4R(src->data, src->stride, dst->data, dst->stride, IppiSize{width, height}, alpha)
           == ippStsNoErr;
}

bool FrameProcessor::RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator*)
{
    if (!src || !dst)
        return false;
    const int width = std::min(src->width, dst->width);
    const int height = std::min(src->height, dst->height);
    if (width < 1 || height < 1 || !RowsHold(src, 4LL * width, height) || !RowsHold(dst, 2LL * width, height))
        return false;
    return ippiBGRToYCbCr422_8u_AC4C2R(src->data, src->stride, dst->data, dst->stride, IppiSize{width, height})
           == ippStsNoErr;
}

bool FrameProcessor::SetChannelValue(FrameParams* frame, unsigned channel, unsigned value)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    return Processors::CSetChannelColor().Process(&f, channel, value);
}

bool FrameProcessor::AlphaBlend(FrameParams* dst, FrameParams* over, FrameParams* under, bool premultiplied)
{
    if (!dst || !over || !under)
        return false;
    CFrame d = View(dst), o = View(over), u = View(under);
    return Processors::CAlphaBlend().Process(&o, &u, &d, premultiplied);
}

bool FrameProcessor::SwapChannels(FrameParams* frame, unsigned* order)
{
    if (!frame || !order)
        return false;
    CFrame f = View(frame);
    return Processors::CChannelReverse().Process(&f, order);
}

bool FrameProcessor::AlphaPremul(FrameParams* frame)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    return Processors::CAlphaPremul().Process(f, f);
}

bool FrameProcessor::AppleR4FLToARGB32(FrameParams* src, FrameParams* dst)
{
    if (!src || !dst)
        return false;
    CFrame s = View(src), d = View(dst);
    return Processors::CColorSpaceConverter().AppleR4FLToARGB32(s, d);
}

bool FrameProcessor::ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst)
{
    if (!src || !dst)
        return false;
    CFrame s = View(src), d = View(dst);
    return Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(s, d);
}

bool FrameProcessor::FlipFrame(FrameParams* src, FrameParams* dst)
{
    if (!src || !dst)
        return false;
    CFrame s = View(src), d = View(dst);
    // Nothing to flip is no success.
    if (!s.m_pBuffer || !d.m_pBuffer)
        return false;
    const int height = std::min(s.m_nHeight, d.m_nHeight);
    const long long srcRow = static_cast<long long>(s.m_nWidth) * s.m_nDepth;
    const long long dstRow = static_cast<long long>(d.m_nWidth) * d.m_nDepth;
    const std::size_t bytes = static_cast<std::size_t>(std::max(0LL, std::min(srcRow, dstRow)));
    if (height < 1 || bytes == 0)
        return true;
    auto srcLine = [&](int i) { return s.m_pBuffer + static_cast<std::ptrdiff_t>(i) * s.m_nByteSpan; };
    auto dstLine = [&](int i) { return d.m_pBuffer + static_cast<std::ptrdiff_t>(i) * d.m_nByteSpan; };
    const unsigned char* srcEnd = srcLine(height - 1) + bytes;
    const unsigned char* dstEnd = dstLine(height - 1) + bytes;
    if (srcEnd <= d.m_pBuffer || dstEnd <= s.m_pBuffer) {
        for (int i = 0; i < height; ++i)
            std::memcpy(dstLine(height - 1 - i), srcLine(i), bytes);
        return true;
    }
    // Two records of the very same rows flip in place.
    if (s.m_pBuffer == d.m_pBuffer && s.m_nByteSpan == d.m_nByteSpan) {
        FlipRows(d.m_pBuffer, d.m_nByteSpan, height, bytes);
        return true;
    }
    // Any other sharing (rows apart, or shifted within them) would overwrite
    // source rows before they are read: the source goes through a copy.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[static_cast<std::size_t>(height) * bytes]);
    if (!copy)
        return false;
    for (int i = 0; i < height; ++i)
        std::memcpy(copy.get() + static_cast<std::size_t>(i) * bytes, srcLine(i), bytes);
    for (int i = 0; i < height; ++i)
        std::memcpy(dstLine(height - 1 - i), copy.get() + static_cast<std::size_t>(i) * bytes, bytes);
    return true;
}

bool FrameProcessor::FlipFrame(FrameParams* frame)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    if (!f.m_pBuffer)
        return true;
    // Whole rows of bytes: counting 32-bit words would leave the tail of a
    // one-byte-per-pixel row whose width is not a multiple of 4.
    const long long rowBytes = static_cast<long long>(f.m_nWidth) * f.m_nDepth;
    if (rowBytes > 0)
        FlipRows(f.m_pBuffer, f.m_nByteSpan, f.m_nHeight, static_cast<std::size_t>(rowBytes));
    return true;
}

bool FrameProcessor::CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel)
{
    if (!src || !dst)
        return false;
    CFrame s = View(src), d = View(dst);
    return Processors::CCopyPlane().Process(&s, &d, srcChannel, dstChannel);
}

bool FrameProcessor::InvertChannel(FrameParams* frame, int channel)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    return Processors::CInvertChannel().Process(&f, channel);
}

bool FrameProcessor::SqrInPlace(FrameParams* frame)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    return Processors::CSqrInPlace().Process(&f);
}

bool FrameProcessor::SqrtInPlace(FrameParams* frame)
{
    if (!frame)
        return false;
    CFrame f = View(frame);
    return Processors::CSqrtInPlace().Process(&f);
}

bool FrameProcessor::ThresholdLTInPlace(FrameParams* frame, float const* thresholds)
{
    if (!frame || !thresholds)
        return false;
    CFrame f = View(frame);
    return Processors::CThresholdLTInPlace().Process(&f, thresholds);
}
