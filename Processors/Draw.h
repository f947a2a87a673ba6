// Drawing into frames: weighted pixels and anti-aliased lines (CCanvas, whose
// colours are packed 0xAARRGGBB), filled ellipses and rectangles (whose
// colours read red from the low byte: 0xAABBGGRR).
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

class CCanvas {
public:
    // The colour mixed into pixel (x, y) with `keep` the weight of the old
    // value; alpha is not changed. False outside the frame. Instances for the
    // four pixel types with their sample type.
    template <class Pixel, class Value>
    bool DrawPixel(CFrame* frame, int x, int y, float keep, unsigned int colour);
    // By the frame's format (0, 1, 3 or 4).
    bool DrawPixelMain(CFrame* frame, int x, int y, float keep, unsigned int colour);
    // Xiaolin Wu's anti-aliased line; false for a frame it cannot draw in.
    bool DrawSmoothedLine(CFrame* frame, double x0, double y0, double x1, double y1, unsigned int colour);
    // The same on 8-bit frames, from colour0 at (x0, y0) to colour1 at (x1,
    // y1); bytes 0, 1, 2 of a pixel take the colours' blue, green and red.
    bool DrawSmoothedLine(CFrame* frame, double x0, double y0, double x1, double y1, VideoSample colour0, VideoSample colour1);
};

// A filled ellipse; formats 0, 1, 3, 4, 6 and 7.
class CDrawEllipse {
public:
    bool Process(CFrame* frame, int centreX, int centreY, int radiusX, int radiusY, unsigned int colour);
};

// A filled or outlined rectangle; x and y must not be negative. The outline
// bands are lineWidth and lineHeight thick (at least 1) and every band is
// kept inside the frame. Formats 0, 1, 3 and 4.
class CDrawRect {
public:
    bool Process(CFrame* frame, int x, int y, int width, int height, int lineWidth, int lineHeight, bool fill,
                 unsigned int colour);
};

}  // namespace Processors

// Sets every pixel of the ellipse to `value`; the centre is first moved
// inside the frame. Instances for unsigned char, float and the four pixel
// types; false for a frame whose depth is not the value's size.
template <class Value>
bool ProcessDrawCircle(CFrame* frame, int centreX, int centreY, int radiusX, int radiusY, Value value);
