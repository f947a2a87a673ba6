/*
 * Runs whole-frame arithmetic through the IPP image primitives: limiting, scaling, squares, roots,
 * floors, minimum and maximum filters, and test patterns. Each Process sorts its frame or frames
 * by layout, calls the primitive for that layout, and returns false both for a layout it refuses
 * and for a failed IPP status. Byte frames get limits and factors given in 0..1 through
 * UnitToByte, since their primitives take bytes. The classes keep no state, so calls do not depend
 * on each other.
 */
#include "Processors/Arithmetic.h"

#include "Platform/ipp/ippi_arith.h"
#include "Platform/ipp/ippi_minmax.h"
#include "Platform/ipp/ippi_pattern.h"
#include "Processors/Layout.h"

namespace Processors {

namespace {

// A bound or factor in 0..1 as a byte: at or below 0 gives 0, at or above 1
// gives 255, otherwise times 255 truncated (NaN gives 0).
Ipp8u UnitToByte(float v)
{
    // The comparison is negated because NaN fails every ordering test; v <= 0.0f would let it
    // through to the integer cast, which is undefined for NaN.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // 0.5 gives 127.5 and so 127.
    return static_cast<Ipp8u>(static_cast<int>(v * 255.0f));
}

// Only the pointer type changes: IPP counts the row step in bytes for float images too, so
// m_nByteSpan is passed as it is.
Ipp32f* Floats(CFrame* f) { return reinterpret_cast<Ipp32f*>(f->m_pBuffer); }

}  // namespace

bool CClamp::Process(CFrame* frame, float low, float high)
{
    if (!frame || frame->m_pfPixelFormat > 7)
        return false;
    const LayoutClass layout = Layout(frame);
    CommonSize size = FrameSize(frame);
    // One pair of limits serves all channels, so a row of 100 four-channel pixels goes to the
    // one-channel primitive as 400 values.
    if (layout == LayoutClass::Float4 || layout == LayoutClass::Byte4)
        size.width *= 4;
    switch (layout) {
    case LayoutClass::Float4:
    case LayoutClass::Float1:
        // Each limit is passed twice, first as the threshold and then as the value that replaces
        // whatever lies beyond it.
        return IppSucceeded(ippiThreshold_LTValGTVal_32f_C1IR(Floats(frame), frame->m_nByteSpan, size.Ipp(), low, low, high, high));
    case LayoutClass::Byte4:
    case LayoutClass::Byte1: {
        // Limits of 0.25 and 0.5 become 63 and 127.
        const Ipp8u lo = UnitToByte(low), hi = UnitToByte(high);
        return IppSucceeded(ippiThreshold_LTValGTVal_8u_C1IR(frame->m_pBuffer, frame->m_nByteSpan, size.Ipp(), lo, lo, hi, hi));
    }
    default:
        return false;
    }
}

bool CMultPlane::Process(CFrame* src, CFrame* dst, float* factors)
{
    // Four-channel frames read four factors and single-channel frames only factors[0], so the
    // array must be at least that long.
    if (!factors)
        return false;
    const LayoutClass layout = CommonLayout({src, dst});
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    // The spans are read only once the two layouts agree; otherwise they stay 0 and the switch
    // refuses the call.
    const int ss = layout != LayoutClass::None ? src->m_nByteSpan : 0;
    const int ds = layout != LayoutClass::None ? dst->m_nByteSpan : 0;
    switch (layout) {
    case LayoutClass::Float4:
        return IppSucceeded(ippiMulC_32f_C4R(Floats(src), ss, factors, Floats(dst), ds, size));
    case LayoutClass::Byte4: {
        // A factor cannot brighten a byte frame: 1.5 becomes 255, and the scaling primitive
        // multiplies by the byte and divides by 255, which leaves the value as it was.
        const Ipp8u k[4] = {UnitToByte(factors[0]), UnitToByte(factors[1]), UnitToByte(factors[2]), UnitToByte(factors[3])};
        return IppSucceeded(ippiMulCScale_8u_C4R(src->m_pBuffer, ss, k, dst->m_pBuffer, ds, size));
    }
    case LayoutClass::Byte1:
        return IppSucceeded(ippiMulCScale_8u_C1R(src->m_pBuffer, ss, UnitToByte(factors[0]), dst->m_pBuffer, ds, size));
    case LayoutClass::Float1:
        // The single-channel float factor is limited to 0..1, while the four-channel float factors
        // above go in as given. The in-place class passes its single float factor on without this
        // limit.
        return IppSucceeded(ippiMulC_32f_C1R(Floats(src), ss, Clamp01(factors[0]), Floats(dst), ds, size));
    default:
        return false;
    }
}

bool CMultPlaneInPlace::Process(CFrame* frame, float* factors)
{
    if (!factors)
        return false;
    const IppiSize size = FrameSize(frame).Ipp();
    switch (Layout(frame)) {
    case LayoutClass::Float4:
        return IppSucceeded(ippiMulC_32f_C4IR(factors, Floats(frame), frame->m_nByteSpan, size));
    case LayoutClass::Byte4: {
        const Ipp8u k[4] = {UnitToByte(factors[0]), UnitToByte(factors[1]), UnitToByte(factors[2]), UnitToByte(factors[3])};
        return IppSucceeded(ippiMulCScale_8u_C4IR(k, frame->m_pBuffer, frame->m_nByteSpan, size));
    }
    case LayoutClass::Byte1:
        return IppSucceeded(ippiMulCScale_8u_C1IR(UnitToByte(factors[0]), frame->m_pBuffer, frame->m_nByteSpan, size));
    case LayoutClass::Float1:
        return IppSucceeded(ippiMulC_32f_C1IR(factors[0], Floats(frame), frame->m_nByteSpan, size));
    default:
        return false;
    }
}

namespace {

// The in-place float operations take only float four-channel frames with a
// size, a buffer and a row span.
bool IsInPlaceFloatFrame(CFrame* frame)
{
    // The null test has to come first because the later terms read through the pointer. A negative
    // span passes, since only zero is refused.
    return frame && frame->m_nWidth > 0 && frame->m_nHeight > 0 && frame->m_pBuffer && frame->m_nByteSpan != 0
           && Layout(frame) == LayoutClass::Float4;
}

}  // namespace

// Alpha is squared along with the colours, and the result is not limited: 0.5 becomes 0.25 and 2
// becomes 4.
bool CSqrInPlace::Process(CFrame* frame)
{
    if (!IsInPlaceFloatFrame(frame))
        return false;
    return IppSucceeded(ippiSqr_32f_C4IR(Floats(frame), frame->m_nByteSpan, FrameSize(frame).Ipp()));
}

// Alpha is replaced by its root as well. A false result does not mean an untouched frame, because
// values may have been written before the status is known.
bool CSqrtInPlace::Process(CFrame* frame)
{
    if (!IsInPlaceFloatFrame(frame))
        return false;
    return IppSucceeded(ippiSqrt_32f_C4IR(Floats(frame), frame->m_nByteSpan, FrameSize(frame).Ipp()));
}

bool CThresholdLTInPlace::Process(CFrame* frame, const float* thresholds)
{
    if (!thresholds || !IsInPlaceFloatFrame(frame))
        return false;
    // The same four floats serve as thresholds and as replacement values, which is what makes this
    // a floor for each channel.
    return IppSucceeded(ippiThreshold_LTVal_32f_C4IR(Floats(frame), frame->m_nByteSpan, FrameSize(frame).Ipp(), thresholds, thresholds));
}

namespace {

// Common body of CMin and CMax. The region is shrunk by half a mask on every side so that the mask
// never reads outside the source: with a width of 100 and a mask of 5, half is 2 and the 96
// columns from 2 to 97 are written.
bool MinMax(CFrame* src, CFrame* dst, int maskSize, bool maximum)
{
    if (!src || !dst || maskSize < 1)
        return false;
    // The AC4 primitives skip the fourth channel in memory, which is alpha only in the BGRA
    // orders; with alpha first they would skip a colour instead.
    const int f = src->m_pfPixelFormat;
    if (f != PixelFormatBGRA32F && f != PixelFormatBGRA8)
        return false;
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout == LayoutClass::None)
        return false;
    // The common size, not the source's alone, so that a smaller destination
    // is not written past its edges.
    const int half = maskSize / 2;
    const CommonSize common = GetCommonSize({src, dst});
    const IppiSize region{common.width - 2 * half, common.height - 2 * half};
    if (region.width < 1 || region.height < 1)
        return false;
    const IppiSize mask{maskSize, maskSize};
    const IppiPoint anchor{half, half};
    if (layout == LayoutClass::Float4) {
        // Both pointers start at the first pixel whose mask fits, so each result lands at its
        // source position.
        const Ipp32f* from = reinterpret_cast<const Ipp32f*>(PixelAddress(src, half, half));
        Ipp32f* to = reinterpret_cast<Ipp32f*>(PixelAddress(dst, half, half));
        return IppSucceeded(maximum ? ippiFilterMax_32f_AC4R(from, src->m_nByteSpan, to, dst->m_nByteSpan, region, mask, anchor)
                                    : ippiFilterMin_32f_AC4R(from, src->m_nByteSpan, to, dst->m_nByteSpan, region, mask, anchor));
    }
    const Ipp8u* from = PixelAddress(src, half, half);
    Ipp8u* to = PixelAddress(dst, half, half);
    return IppSucceeded(maximum ? ippiFilterMax_8u_AC4R(from, src->m_nByteSpan, to, dst->m_nByteSpan, region, mask, anchor)
                                : ippiFilterMin_8u_AC4R(from, src->m_nByteSpan, to, dst->m_nByteSpan, region, mask, anchor));
}

}  // namespace

bool CMin::Process(CFrame* src, CFrame* dst, int maskSize) { return MinMax(src, dst, maskSize, false); }

bool CMax::Process(CFrame* src, CFrame* dst, int maskSize) { return MinMax(src, dst, maskSize, true); }

bool CPrefill::Process(CFrame* frame, unsigned int ramp)
{
    const IppiSize size = FrameSize(frame).Ipp();
    // The value of ramp is only a switch, so 1 and 50 draw the same pattern; the offset of 0 and
    // the slope of 0.01 are fixed.
    switch (Layout(frame)) {
    case LayoutClass::Byte4:
        return IppSucceeded(ramp ? ippiImageRamp_8u_C4R(frame->m_pBuffer, frame->m_nByteSpan, size, 0.0f, 0.01f, ippAxsBoth)
                                 : ippiImageJaehne_8u_C4R(frame->m_pBuffer, frame->m_nByteSpan, size));
    case LayoutClass::Float4:
        return IppSucceeded(ramp ? ippiImageRamp_32f_C4R(Floats(frame), frame->m_nByteSpan, size, 0.0f, 0.01f, ippAxsBoth)
                                 : ippiImageJaehne_32f_C4R(Floats(frame), frame->m_nByteSpan, size));
    default:
        return false;
    }
}

}  // namespace Processors
