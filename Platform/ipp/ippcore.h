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
