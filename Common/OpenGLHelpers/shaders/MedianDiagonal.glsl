// The layout shared by the diagonal median passes.
//
// The padded image is W x H. Diagonal k holds the pixels with X + Y = k; its
// position i (0 .. H - 1) is the pixel (k - (H - 1) + i, (H - 1) - i), so
// that a pixel's left and upper neighbours lie on diagonal k - 1 (positions
// i and i + 1) and its upper-left one on diagonal k - 2 (position i + 1).
//
// A histogram texture holds one diagonal: column i is the window whose
// bottom-right corner is the pixel at position i, counting only what lies
// inside the padded image. Rows 0..255 count each byte value, rows 256..271
// each group of 16 values (v / 16), in all four channels at once. Counts are
// whole numbers in float, exact far beyond any window.
const float kGroupRow = 256.0;
const float kGroupSize = 16.0;
