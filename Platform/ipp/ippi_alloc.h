// Aligned image allocation: 64-byte aligned buffers whose row stride is the
// row length rounded up to 64 bytes. The buffers are not initialised.
#pragma once

#include "Platform/ipp/ippdefs.h"

Ipp8u* ippiMalloc_8u_C1(int widthPixels, int heightPixels, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C2(int widthPixels, int heightPixels, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C3(int widthPixels, int heightPixels, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C1(int widthPixels, int heightPixels, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C4(int widthPixels, int heightPixels, int* pStepBytes);
// Four floats per pixel as well; the fourth is for the AC4 primitives to skip.
Ipp32f* ippiMalloc_32f_AC4(int widthPixels, int heightPixels, int* pStepBytes);
void ippiFree(void* ptr);

// The row step in bytes that an allocation of that width and pixel size gets
// now; 0 when it would not fit an int.
int ippStandInImageStep(int widthPixels, int bytesPerPixel);

// Test control of this stand-in: extra bytes added to every row, so that
// code assuming stride == width * depth shows itself. 0 by default.
void ippStandInSetExtraRowPadding(int bytes);
