#include "Platform/host/PictureSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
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

// `count` pixels of C channels, `step` samples apart (negative or across
// rows for turned samples), into BGRA bytes.
template <typename T, int C>
void ConvertRow(T const* from, std::ptrdiff_t step, int count, bool rgb, bool premultiplied, unsigned char* to)
{
    int const b = C >= 3 && rgb ? 2 : 0;
    int const r = C >= 3 && !rgb ? 2 : 0;
    int const g = C >= 3 ? 1 : 0;
    constexpr bool alpha = C == 2 || C == 4;
    // Each pixel from the row's start: stepping on past the last would leave
    // the samples.
    for (int i = 0; i < count; ++i, to += 4) {
        T const* p = from + i * step;
        if (alpha && premultiplied) {
            T const a = p[C - 1];
            to[0] = Straight(p[b], a);
            to[1] = Straight(p[g], a);
            to[2] = Straight(p[r], a);
        } else {
            to[0] = ToByte(p[b]);
            to[1] = ToByte(p[g]);
            to[2] = ToByte(p[r]);
        }
        to[3] = alpha ? ToByte(p[C - 1]) : 255;
    }
}

template <typename T>
void ConvertRow(T const* from, std::ptrdiff_t step, int channels, int count, bool rgb, bool premultiplied,
                unsigned char* to)
{
    switch (channels) {
    case 1:
        return ConvertRow<T, 1>(from, step, count, rgb, premultiplied, to);
    case 2:
        return ConvertRow<T, 2>(from, step, count, rgb, premultiplied, to);
    case 3:
        return ConvertRow<T, 3>(from, step, count, rgb, premultiplied, to);
    default:
        return ConvertRow<T, 4>(from, step, count, rgb, premultiplied, to);
    }
}

// Picture rows y0..y1, columns x0..x1, from the samples placed at (x, y).
// A placed pixel (u, v) is the stored pixel (su + u du + v dv, ...): each
// orientation is a start and two steps over the stored rows and columns.
template <typename T>
void ConvertRows(Samples const& samples, int x, int y, int x0, int y0, int x1, int y1, Picture& picture)
{
    cv::Mat const& image = samples.image;
    std::ptrdiff_t const w = image.cols, h = image.rows;
    std::ptrdiff_t const channels = image.channels();
    std::ptrdiff_t const row = static_cast<std::ptrdiff_t>(image.step1());
    // (column, row) of the stored pixel at placed (0, 0), and the steps of
    // one placed column and one placed row, in stored columns and rows.
    struct Walk {
        std::ptrdiff_t c0, r0, cu, ru, cv, rv;
    };
    Walk const walks[8] = {
        {0, 0, 1, 0, 0, 1},          {w - 1, 0, -1, 0, 0, 1},  {w - 1, h - 1, -1, 0, 0, -1}, {0, h - 1, 1, 0, 0, -1},
        {0, 0, 0, 1, 1, 0},          {0, h - 1, 0, -1, 1, 0},  {w - 1, h - 1, 0, -1, -1, 0}, {w - 1, 0, 0, 1, -1, 0},
    };
    Walk const& k = walks[std::clamp(samples.orientation, 1, 8) - 1];
    T const* origin = image.ptr<T>(0);
    std::ptrdiff_t const step = k.cu * channels + k.ru * row;
    for (int py = y0; py < y1; ++py) {
        std::ptrdiff_t const u = x0 - x, v = py - y;
        std::ptrdiff_t const c = k.c0 + u * k.cu + v * k.cv;
        std::ptrdiff_t const r = k.r0 + u * k.ru + v * k.rv;
        ConvertRow(origin + r * row + c * channels, step, image.channels(), x1 - x0, samples.rgb,
                   samples.premultiplied, picture.Pixel(x0, py));
    }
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
    int const x1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + samples.Width(), x0, width));
    int const y1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + samples.Height(), y0, height));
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
