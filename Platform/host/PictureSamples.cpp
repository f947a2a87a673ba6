#include "Platform/host/PictureSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace avxhost {

namespace {

unsigned char ToByte(std::uint8_t v) { return v; }

// round(v * 255 / 65535) without a tie: 257 is odd.
unsigned char ToByte(std::uint16_t v) { return static_cast<unsigned char>((v + 128u) / 257u); }

// Clamped to 0..1 before scaling (NaN is 0): scaled first, a huge float
// would pass through an int and wrap. Rounds to nearest, ties to even.
template <typename Float>
unsigned char FloatToByte(Float v)
{
    if (!(v > Float(0)))
        return 0;
    if (v >= Float(1))
        return 255;
    return static_cast<unsigned char>(std::nearbyint(v * Float(255)));
}

unsigned char ToByte(float v) { return FloatToByte(v); }
unsigned char ToByte(double v) { return FloatToByte(v); }

// Straight colour c / a of premultiplied samples, rounded (halves up);
// colour above its alpha is full, and colour without alpha is black.
template <typename Int>
unsigned char Straight(Int c, Int a)
{
    if (a == 0)
        return 0;
    std::uint64_t const v = (510u * std::uint64_t(c) + a) / (2u * std::uint64_t(a));
    return static_cast<unsigned char>(std::min<std::uint64_t>(v, 255));
}

unsigned char Straight(float c, float a) { return a > 0.0f ? FloatToByte(c / a) : 0; }
unsigned char Straight(double c, double a) { return a > 0.0 ? FloatToByte(c / a) : 0; }

// `count` pixels of C channels into BGRA bytes.
template <typename T, int C>
void ConvertRow(T const* from, int count, bool rgb, bool premultiplied, unsigned char* to)
{
    int const b = C >= 3 && rgb ? 2 : 0;
    int const r = C >= 3 && !rgb ? 2 : 0;
    int const g = C >= 3 ? 1 : 0;
    constexpr bool alpha = C == 2 || C == 4;
    for (int i = 0; i < count; ++i, from += C, to += 4) {
        if (alpha && premultiplied) {
            T const a = from[C - 1];
            to[0] = Straight(from[b], a);
            to[1] = Straight(from[g], a);
            to[2] = Straight(from[r], a);
        } else {
            to[0] = ToByte(from[b]);
            to[1] = ToByte(from[g]);
            to[2] = ToByte(from[r]);
        }
        to[3] = alpha ? ToByte(from[C - 1]) : 255;
    }
}

template <typename T>
void ConvertRow(T const* from, int channels, int count, bool rgb, bool premultiplied, unsigned char* to)
{
    switch (channels) {
    case 1:
        return ConvertRow<T, 1>(from, count, rgb, premultiplied, to);
    case 2:
        return ConvertRow<T, 2>(from, count, rgb, premultiplied, to);
    case 3:
        return ConvertRow<T, 3>(from, count, rgb, premultiplied, to);
    default:
        return ConvertRow<T, 4>(from, count, rgb, premultiplied, to);
    }
}

template <typename T>
void ConvertRows(Samples const& samples, int x, int y, int x0, int y0, int x1, int y1, Picture& picture)
{
    int const channels = samples.image.channels();
    for (int row = y0; row < y1; ++row)
        ConvertRow(samples.image.ptr<T>(row - y) + std::size_t(x0 - x) * channels, channels, x1 - x0, samples.rgb,
                   samples.premultiplied, picture.Pixel(x0, row));
}

}  // namespace

bool ConvertsSampleType(int type)
{
    int const depth = CV_MAT_DEPTH(type);
    int const channels = CV_MAT_CN(type);
    return (depth == CV_8U || depth == CV_16U || depth == CV_32F || depth == CV_64F) && channels >= 1 &&
           channels <= 4;
}

std::shared_ptr<Picture> SamplesToPicture(Samples const& samples, int width, int height, int x, int y)
{
    cv::Mat const& image = samples.image;
    if (!ConvertsSampleType(image.type()) || image.dims != 2 || width <= 0 || height <= 0)
        return nullptr;
    auto picture = Picture::Make(width, height);
    // The part of the samples inside the picture, in picture coordinates.
    int const x0 = static_cast<int>(std::clamp<long long>(x, 0, width));
    int const y0 = static_cast<int>(std::clamp<long long>(y, 0, height));
    int const x1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + image.cols, x0, width));
    int const y1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + image.rows, y0, height));
    bool const alpha = image.channels() == 2 || image.channels() == 4;
    if (!alpha && !(x0 == 0 && y0 == 0 && x1 == width && y1 == height))
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                picture->Pixel(col, row)[3] = 255;
    // Samples wholly beside the picture have no row inside it to start from.
    if (x0 == x1 || y0 == y1)
        return picture;
    switch (image.depth()) {
    case CV_8U:
        ConvertRows<std::uint8_t>(samples, x, y, x0, y0, x1, y1, *picture);
        break;
    case CV_16U:
        ConvertRows<std::uint16_t>(samples, x, y, x0, y0, x1, y1, *picture);
        break;
    case CV_32F:
        ConvertRows<float>(samples, x, y, x0, y0, x1, y1, *picture);
        break;
    default:
        ConvertRows<double>(samples, x, y, x0, y0, x1, y1, *picture);
        break;
    }
    return picture;
}

}  // namespace avxhost
