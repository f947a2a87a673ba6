// The tent blur's float passes with AVX-512: the operations of the running
// sums in Blur.cpp (StepRowBody and TentRow), in their order, on eight
// doubles at a time, so that their results are the same bit for bit. Callers
// keep the AVX2 kernels and the plain loops beside them.
#pragma once

#include "Processors/Blur.h"

#include <cstddef>

namespace Processors {
namespace BlurFloatKernels {

// Whether these kernels may run: the processor has AVX-512F, the kernel
// width limit allows it (ippStandInLimitKernelWidth) and the plain loops are
// not forced.
bool Available();

// The vertical pass over a block of rows with the sums in registers: for
// each row r, d[r] receives the quotients of s2 and the sums move one row
// down, from the source rows in, out, lagIn and lagOut. Columns in groups of
// 16 from the first; returns how many were done (the caller does the rest),
// and sets *unsafe when an `in` sample is one the running sums cannot carry.
int StepBlock(const float* const* in, const float* const* out, const float* const* lagIn, const float* const* lagOut,
              float* const* d, int rows, double* s1, double* l1, double* s2, int len, double scale, bool* unsafe);

// Window positions of two rows of four float channels side by side as
// doubles, eight per position (row a's pixel, then row b's), each pixel's
// channels mirrored when `reverse`: positions before t0 repeat column lo,
// those from t1 on column hi, those between read column base + t.
void ExtendPair(const float* a, const float* b, int lo, int hi, int base, int positions, int t0, int t1, bool reverse,
                double* e);

// The running sums along such a pair of lines; w pixels to each row. The
// sums of the lagging box are the leading box's own from n - m1 positions
// before (the same additions of the same samples), kept in `history`
// (kHistory positions of eight doubles), a ring indexed by the position's
// low bits. Position x is read after position x + n - m1 + 1 is written, so
// the ring must hold n - m1 + 2 positions for the most taps a pass has.
constexpr int kHistory = 512;
static_assert((kHistory & (kHistory - 1)) == 0, "the history ring is indexed by a mask");
static_assert(kHistory >= CBlur::kMaxTaps - (CBlur::kMaxTaps + 1) / 2 + 2,
              "the history ring must hold the lag of the widest tent and the position being read");
void TentPair(const double* e, int w, int n, double scale, float* outA, float* outB, double* history);

}  // namespace BlurFloatKernels
}  // namespace Processors
