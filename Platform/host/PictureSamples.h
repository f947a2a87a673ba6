// The samples an image file decodes to, and their conversion into the
// editor's 8-bit BGRA picture, written straight into the picture's rows: the
// whole image at once, or block by block as a reader decodes them.
#pragma once

#include "Platform/host/Images.h"

#include <opencv2/core.hpp>

#include <memory>

namespace avxhost {

struct Samples {
    // CV_8U, CV_16U, CV_32F or CV_64F; 1 channel grey, 2 grey and alpha,
    // 3 colour, 4 colour and alpha.
    cv::Mat image;
    // Colour in R, G, B order (OpenCV's decoders give B, G, R).
    bool rgb = false;
    // Colour multiplied by alpha (TIFF's associated alpha): divided out.
    bool premultiplied = false;
    // Grey of integer samples with 0 as white (TIFF's min-is-white): each
    // colour sample is its maximum less the stored value, before alpha is
    // divided out; alpha as stored.
    bool minIsWhite = false;
    // Where the stored rows and columns go, as TIFF's Orientation says: 1 as
    // stored, 2 mirrored, 3 turned half round, 4 upside down, 5 to 8 with
    // rows and columns swapped (5 transposed, 6 turned right, 7 transversed,
    // 8 turned left).
    int orientation = 1;

    // The size once placed.
    int Width() const { return orientation >= 5 ? image.rows : image.cols; }
    int Height() const { return orientation >= 5 ? image.cols : image.rows; }
};

// Whether SamplesToPicture converts samples of this OpenCV type.
bool ConvertsSampleType(int type);

// A width x height picture with the samples, placed as their orientation
// says, from (x, y) on, cropped to the picture. Outside them every channel is 0, alpha
// too, unless the samples have no alpha: then every pixel is opaque. 16-bit
// samples are rounded to bytes (v / 257), floats clamped to 0..1 first (NaN
// is 0). Null for samples of a type it does not convert; throws
// std::bad_alloc when the picture does not fit in memory.
std::shared_ptr<Picture> SamplesToPicture(Samples const& samples, int width, int height, int x, int y);

// Converts `block`, the stored pixels of a `storedWidth` x `storedHeight`
// image from its column `column` and row `row` on, into the picture: each
// pixel where the block's orientation places it in the whole image, moved by
// (x, y); pixels outside the picture are left out. The block's type must be
// one that ConvertsSampleType accepts.
void PlaceSamples(Samples const& block, int column, int row, int storedWidth, int storedHeight, long long x,
                  long long y, Picture& picture);

}  // namespace avxhost
