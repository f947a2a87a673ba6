/*
 * Builds in-memory test pictures, wraps them in the frame record the engine reads, and measures
 * how far two pictures differ. A test fills pictures with a reproducible pattern or one colour,
 * passes their records to a render, then compares the results and prints the worst spot. Pixels
 * are four bytes in the order blue, green, red, alpha.
 */
#include "MCHostLib/tests/support/Pictures.h"

#include <cstdlib>

namespace mchosttest {

using avxhost::Picture;

std::shared_ptr<Picture> Pattern(int width, int height, unsigned seed, int padding, bool alphaPattern)
{
    auto picture = Picture::Make(width, height, padding);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = picture->Pixel(x, y);
            // The unsigned c makes the sum unsigned, so it wraps instead of overflowing. With x =
            // 1, y = 2 and seed = 3, the three bytes are 80, 94 and 108.
            for (unsigned c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>((x * (37 + 5 * c) + y * (11 + 3 * c) + seed * (c + 7)) & 0xFF);
            p[3] = alphaPattern ? static_cast<unsigned char>((x * 29 + y * 13 + seed) & 0xFF) : 255;
        }
        // Padding bytes hold a sentinel the engine must leave alone.
        for (int i = width * 4; i < picture->rowBytes; ++i)
            picture->Row(y)[i] = 0xA5;
    }
    return picture;
}

std::shared_ptr<Picture> Solid(int width, int height, unsigned char b, unsigned char g, unsigned char r,
                               unsigned char a, int padding)
{
    auto picture = Picture::Make(width, height, padding);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = picture->Pixel(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    return picture;
}

FrameParams Frame(Picture& picture)
{
    FrameParams f{};
    // The record borrows the pixel memory, so the picture must outlive it and keep its buffer in
    // place.
    f.data = picture.pixels.data();
    f.width = picture.width;
    f.height = picture.height;
    f.stride = picture.rowBytes;
    f.depth = 4;
    f.format = PixelFormatBGRA8;
    f.flipped = true;
    return f;
}

Difference Compare(Picture const& a, Picture const& b)
{
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        // 256 is beyond the largest byte difference, 255, so a size mismatch stands apart from a
        // pixel mismatch; the position stays -1.
        d.worst = 256;
        return d;
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int const diff = std::abs(int(a.Pixel(x, y)[c]) - int(b.Pixel(x, y)[c]));
                // The strict test keeps the first of equal differences in row order, and leaves
                // the position at -1 for equal pictures.
                if (diff > d.worst)
                    d = {diff, x, y, c};
            }
    return d;
}

std::string Describe(Difference const& d)
{
    return "worst difference " + std::to_string(d.worst) + " at (" + std::to_string(d.x) + ", " +
           std::to_string(d.y) + ") channel " + std::to_string(d.channel);
}

}  // namespace mchosttest
