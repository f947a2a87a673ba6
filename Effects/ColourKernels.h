// Vector kernels shared by Color Mender and Tone Wash, each with its plain
// twin in the effects' own loops (which tests compare them with).
//
// The 8-bit saturation step: per pixel the luma L = (76 R + 149 G + 30 B) >> 8
// and for each colour sample c with its gain g (in 1/256) v = min(255,
// (c g) >> 8), t = (L w + v w') >> 7 held to 0..255; alpha copied. Then
// tables per colour sample.
#pragma once

#include <cstdint>

namespace ColourKernels {

// The saturation step's constants for a pixel layout whose alpha is byte
// alphaIndex (0 or 3) of each pixel.
struct Saturation8u {
    std::uint16_t gain[8];   // two pixels' samples in memory order; 0 on alpha
    std::int16_t luma[8];    // 76 on red, 149 on green, 30 on blue, 0 on alpha
    std::int16_t weights[8]; // (w', w) pairs
    int alphaIndex;
    bool unitGains;  // every gain 256: samples pass unchanged

    // False when the vector step cannot hold the formula exactly (w beyond
    // [-128, 127] or a negative gain): the plain loop then runs alone.
    bool Make(int alpha, int red, int green, int blue, int gainRed, int gainGreen, int gainBlue, int w, int wColour);
};

// The saturation step over the leading pixels of a row (src and dst may be
// the same row); returns the number done (0 without AVX2 or with the plain
// kernels forced).
int SaturateRow8u(const std::uint8_t* s, std::uint8_t* d, int count, Saturation8u const& k);

// Each byte of `count` pixels in place through the table of its position in
// the pixel (null: left alone); 16 pixels at a time where the processor has
// AVX-512 VBMI, then 32 at a time where it has AVX2, unless the plain
// kernels are forced.
void LookUp8u(std::uint8_t* d, int count, unsigned char const* const (&tables)[4]);

}  // namespace ColourKernels
