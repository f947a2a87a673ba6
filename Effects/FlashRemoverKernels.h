// Flash Calm's frame brightness for 8-bit frames, vectorised: the sum over a
// frame of the integer luma (76 R + 149 G + 30 B) >> 8. The plain twin is the
// effect's own loop; both give the same sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FlashRemoverKernels {

// Over width x height pixels of four bytes, rows stepBytes apart; red, green
// and blue at byte offsets 2, 1, 0 (alphaFirst false) or 1, 2, 3 (true).
// False, with sum untouched, when the vector kernels cannot run. The widest
// kernel the processor has (within ippStandInLimitKernelWidth) runs.
bool SumLuma8u(unsigned char const* pixels, std::ptrdiff_t stepBytes, int width, int height, bool alphaFirst,
               std::uint64_t* sum);

}  // namespace FlashRemoverKernels
