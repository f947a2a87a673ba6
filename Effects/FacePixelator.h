// Face Blocks: hides a face or an object by pixelation inside an ellipse the
// user places. The picture inside the ellipse becomes a mosaic of uniform
// blocks, blended into the untouched picture over a soft edge.
#pragma once

#include "Effects/EffectBase.h"

class CFacePixelator : public EffectBase<CFacePixelator, CBaseEffectHelper> {
public:
    enum Param : unsigned { kCenter = 0, kWidth, kHeight, kBlockSize, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The outline of the axis-aligned ellipse into a one-channel mask (255 or
    // 1.0); positions outside the mask are skipped.
    static void Ellipse(CFrame* mask, int cx, int cy, int rx, int ry);
    static bool PutPixel_8u_C1(CFrame* mask, int x, int y);
    static bool PutPixel_32f_C1(CFrame* mask, int x, int y);
    // The 4-connected region of equal value around the seed set to value
    // (value / 255 in a float mask).
    static void FloodFillC1(CFrame* mask, int x, int y, unsigned char value, MemoryAllocator* allocator);

    // The block mosaic of src written into dst over the blocks that meet the
    // box (cx - rx, cy - ry) - (cx + rx, cy + ry): blocks of bh = source
    // height x blockHalf x 0.3 x scaleY lines and bw = bh x aspectX columns.
    bool Pixelate(CFrame* src, CFrame* dst, float blockHalf, float aspectX, float scaleY, int cx, int cy, int rx,
                  int ry, MemoryAllocator* allocator);
    // The layout workers over the blocks [firstColumn, endColumn) x
    // [firstRow, endRow).
    static bool PixelateBGRA8(CFrame* src, CFrame* dst, int firstColumn, int endColumn, int firstRow, int endRow,
                              int blockWidth, int blockHeight);
    static bool PixelateARGB8(CFrame* src, CFrame* dst, int firstColumn, int endColumn, int firstRow, int endRow,
                              int blockWidth, int blockHeight);
    static bool PixelateBGRA32(CFrame* src, CFrame* dst, int firstColumn, int endColumn, int firstRow, int endRow,
                               int blockWidth, int blockHeight);
    static bool PixelateARGB32(CFrame* src, CFrame* dst, int firstColumn, int endColumn, int firstRow, int endRow,
                               int blockWidth, int blockHeight);
};
