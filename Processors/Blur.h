// The separable tent blur.
#pragma once

#include "Common/Frame.h"
#include "Common/WinTypes.h"

#include <functional>
#include <vector>

namespace Processors {

// A tent of sizeX taps along rows and sizeY taps down columns (sizes
// truncated, at most 1000; below 1, or NaN, copies). The vertical pass runs
// first and 8-bit results are truncated between and after the passes. The
// two outermost rows and columns of the source count as copies of the pixels
// two inside the edge (for frames narrower or shorter than 5 pixels, as
// copies of the edge itself), and beyond the edge the nearest such pixel
// repeats. An even size centres its window half a pixel right and down.
// With blurAlpha false the destination's alpha is the source's. src and dst
// may be the same frame. An ARGB source with a BGRA destination, or the
// reverse, is blurred in the destination's channel order.
class CBlur {
public:
    // The most taps of a pass: larger sizes are limited to it.
    static constexpr int kMaxTaps = 1000;

    // Running sums: the cost does not grow with the size. On one thread the
    // vertical pass goes a block of rows at a time through a ring of rows
    // that the horizontal pass takes while it is in cache; on several, the
    // vertical pass writes into dst and the horizontal pass reads it back
    // row by row (strips of columns and bands of rows in parallel, with
    // results identical to one thread). Only in place is a scratch frame
    // taken from the allocator; the ring, the sums and the line buffers come
    // from the engine's pool of frame buffers.
    bool Process(CFrame* src, CFrame* dst, float sizeX, float sizeY, MemoryAllocator* allocator, bool blurAlpha);

    // The blur of src handed over a row at a time instead of written into a
    // frame, for a caller that goes on with each row while it is in cache:
    // sink(y, row) receives every row y of 0 .. height - 1 once, src's
    // width in src's layout and channel order, alpha blurred too; rows come
    // in any order and, with several threads, several at once. The values
    // are those Process writes into a frame of src's layout with blurAlpha
    // set. Declined, with rows perhaps already handed over, where Process
    // would take its plain twin (samples running sums cannot carry): the
    // caller then blurs into a frame.
    using RowSink = std::function<void(int y, void const* row)>;
    enum class Rows { Done, Failed, Declined };
    Rows ProcessRows(CFrame* src, float sizeX, float sizeY, RowSink const& sink);

    // The plain twin: scratch frames with margins, border fills and the
    // direct one-dimensional filters. The same bytes as Process for 8-bit
    // frames; for float frames the same up to float rounding. Process also
    // falls back to it for float frames holding NaN, infinities or values
    // beyond 2^20, which running sums would smear along a whole row, and for
    // a dst that shares memory with src without being the same frame.
    bool ProcessDirect(CFrame* src, CFrame* dst, float sizeX, float sizeY, MemoryAllocator* allocator,
                       bool blurAlpha);
};

// What CBlur::Process(frame, frame, sizeX, sizeY, ...) leaves in a channel of
// a frame that holds the full value (255, or 1.0) inside a rectangle and 0
// outside: without the frame. A tent over an indicator that is a product of
// a column indicator and a row indicator is the product of their blurs, so
// one sum of weights per column and one blurred value per row give every
// sample, with Process's own roundings: in bytes the vertical pass's
// truncated quotient times the column's weights, truncated again; in floats
// the double sums, which are exact here, rounded as Process rounds them.
class CBlurredRectangle {
public:
    // False for a rectangle that does not lie inside the frame with at least
    // one pixel.
    bool Prepare(int width, int height, tagRECT rect, float sizeX, float sizeY);
    // Row y's width samples.
    void Row(int y, unsigned char* out) const;
    void Row(int y, float* out) const;
    // Whether rows a and b hold the same samples (in bytes and in floats):
    // the rows inside the rectangle and those far outside it are all alike.
    bool SameRows(int a, int b) const;

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width = 0, m_height = 0;
    bool m_copied = false;        // a size below 1: Process copies
    double m_byteScale = 0.0, m_floatScale = 0.0;
    std::vector<int> m_columns;   // weight sum of the inside columns under each column's window
    std::vector<int> m_rowBytes;  // the vertical pass's result per row, bytes
    std::vector<float> m_rowFloats;
};

}  // namespace Processors
