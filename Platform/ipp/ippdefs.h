// Types and status codes of the image primitives, with the names and
// meanings the system's code was written against.
#pragma once

#include <cstdint>

typedef uint8_t Ipp8u;
typedef int8_t Ipp8s;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef uint32_t Ipp32u;
typedef int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

typedef int IppStatus;

enum {
    ippStsNoErr = 0,
    ippStsErr = -2,
    ippStsBadArgErr = -5,
    ippStsNoMemErr = -9,
    ippStsNullPtrErr = -8,
    ippStsSizeErr = -6,
    ippStsStepErr = -14,
    ippStsNotSupportedModeErr = -9999,
    ippStsChannelOrderErr = -60,
    ippStsMaskSizeErr = -33,
    ippStsAnchorErr = -34,
    ippStsAlphaTypeErr = -59,
    ippStsScaleRangeErr = -13,
    ippStsOutOfRangeErr = -11,
    ippStsDivByZeroErr = -10,
    ippStsThresholdErr = -21,
    // Warnings are positive; the system counts them as failures too.
    ippStsSqrtNegArg = 3,
};

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

// Mirror axis.
enum IppiAxis {
    ippAxsHorizontal = 0,  // about the horizontal axis: rows upside down
    ippAxsVertical = 1,
    ippAxsBoth = 2,
};

// Compositing rules of the alpha primitives.
enum IppiAlphaType {
    ippAlphaOver = 0,
    ippAlphaIn = 1,
    ippAlphaOut = 2,
    ippAlphaATop = 3,
    ippAlphaXor = 4,
    ippAlphaPlus = 5,
    ippAlphaOverPremul = 6,
    ippAlphaInPremul = 7,
    ippAlphaOutPremul = 8,
    ippAlphaATopPremul = 9,
    ippAlphaXorPremul = 10,
    ippAlphaPlusPremul = 11,
};
