// Edge Trim's row kernels for its feathered styles. Each has an AVX2 form and
// its plain twin: the AVX2 form runs what it can of a row where the processor
// has AVX2 and the plain kernels are not forced, and leaves the rest of the
// row to the plain loop; the tests compare the two.
#pragma once

#include "Processors/VideoSample.h"

namespace BorderCropRows {

// Transparent's pixels: the colour of colour[0] (spread) or of colour[i], the
// alpha mask[i] times alphaSource[i]'s alpha as the plain steps blend it over
// opaque black: bytes (m a + (255 - m) 0) / 255 truncated, floats
// m a + (1 - m) 0. Streaming stores where asked and the row allows.
template <class Pixel, class S>
void Transparent(const Pixel* colour, bool spread, const Pixel* alphaSource, const S* mask, Pixel* d, int count,
                 bool stream);
template <class Pixel, class S>
void TransparentPlain(const Pixel* colour, bool spread, const Pixel* alphaSource, const S* mask, Pixel* d, int count);

// Overlay's pixels x0..x1 - 1 of a row: the Extend picture (its image's row
// r, columns left..right, with the edge pixels repeated beyond them) with the
// mask as alpha over the scaled crop `under` (held to [0, 1] and opaque),
// then the alpha of s. The plain twin builds the Extend picture in the row
// buffer e, makes under opaque and held in place and runs the image
// library's blend, the very kernels the plain steps run (so that even the NaN
// an infinity times zero makes comes out the same); the AVX2 form computes
// what they compute, in their order.
template <class Pixel, class S>
void Overlay(const Pixel* r, int left, int right, const S* mask, Pixel* under, const Pixel* s, Pixel* e, Pixel* d,
             int x0, int x1);
template <class Pixel, class S>
void OverlayPlain(const Pixel* r, int left, int right, const S* mask, Pixel* under, const Pixel* s, Pixel* e,
                  Pixel* d, int x0, int x1);

// Overlay where the mask is full and the Extend picture is the source
// itself: the blend over the scaled crop leaves the source's colour (in
// floats 1 c + 0, what it computes when the scaled crop holds an ordinary
// number there: c but for a negative zero, which becomes +0) and the
// restored alpha is the source's. Returns whether every sample of src is a
// number of magnitude at most 2^100, which a resize never turns into an
// infinity or a NaN; bytes always are.
template <class Pixel>
bool Opaque(const Pixel* src, Pixel* d, int count, bool stream);
template <class Pixel>
bool OpaquePlain(const Pixel* src, Pixel* d, int count);

}  // namespace BorderCropRows
