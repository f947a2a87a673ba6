// Copies, fills and borders.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CCopy {
public:
    // Over the common size.
    bool Process(CFrame* src, CFrame* dst);
    // The rectangle (x, y, width, height) of src to (dstX, dstY) of dst, cut to both frames.
    bool Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY);
};

// One channel (0..3, memory order) extracted into a one-channel frame,
// inserted from one, or copied between four-channel frames.
class CCopyPlane {
public:
    bool Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel);
    // Extraction or insertion placed at (dstX, dstY) of dst, cut to dst.
    bool Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel, int dstX, int dstY);
};

// The whole frame set to a packed 0xAARRGGBB colour.
class CSetColor {
public:
    bool Process(CFrame* frame, unsigned int colour);
};

// One channel (0..3, memory order) of the whole frame set to the low byte of
// value (scaled by 1/255 for float frames).
class CSetChannelColor {
public:
    bool Process(CFrame* frame, unsigned int channel, unsigned int value);
};

// Places an image at (borderX, borderY) of dst and replicates its edge pixels
// into the rest of dst. When src and dst are the same buffer or have the same
// size, the image is the inner part of src inside those borders.
class CFillBorder {
public:
    bool Process(CFrame* src, CFrame* dst, int borderX, int borderY);
    bool Process8u(CFrame* src, CFrame* dst, int borderX, int borderY);
    bool Process32f(CFrame* src, CFrame* dst, int borderX, int borderY);
};

// The source rectangle copied to (dstX, dstY); every other destination pixel
// gets the packed colour.
class CCopyConstBorder {
public:
    bool Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY, unsigned int colour);
};

}  // namespace Processors
