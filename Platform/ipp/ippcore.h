// Start-up and untyped buffers of the image primitives.
#pragma once

#include "Platform/ipp/ippdefs.h"

// Selects the processor-specific code path. OpenCV dispatches by itself, so
// there is nothing to choose; always ippStsNoErr.
IppStatus ippStaticInit();

// 64-byte aligned work buffers; null for a length below 1.
Ipp8u* ippsMalloc_8u(int len);
void ippsFree(void* ptr);

// Test control of this stand-in: with a non-zero argument every vectorised
// kernel (of the primitives and of the image operations) takes its plain
// twin instead, so that tests can compare the two. 0 by default.
void ippStandInForcePlainKernels(int on);
int ippStandInPlainKernelsForced();

// The widest vector kernels the primitives and the image operations may
// choose, in bits: 512 (no limit, the default), 256 (AVX2 at most) or 128
// (SSE2 at most); other values count as the next lower of these. Every
// processor query of the kernels (ipp_standin::HasAvx2 and its kin) answers
// within it, so that tests can run each width this processor has and
// benchmarks can measure a processor without the wider ones. The
// environment variable RB_KERNEL_WIDTH (the same numbers) sets it once,
// before the first query; each copy of this stand-in reads it for itself.
void ippStandInLimitKernelWidth(int bits);
int ippStandInKernelWidthLimit();
