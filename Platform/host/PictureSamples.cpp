#include "Platform/host/PictureSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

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

// A colour sample as its maximum less it: samples of grey stored with 0 as
// white are whiteness turned round. Only integer samples are stored so.
template <typename T>
T Colour(T v, bool inverted)
{
    if constexpr (std::is_integral_v<T>)
        return inverted ? static_cast<T>(std::numeric_limits<T>::max() - v) : v;
    else
        return v;
}

// `count` pixels of C channels, `step` samples apart, into BGRA bytes
// `toStep` bytes apart (negative or across rows for turned pixels).
template <typename T, int C>
void ConvertRow(T const* from, std::ptrdiff_t step, int count, Samples const& kind, unsigned char* to,
                std::ptrdiff_t toStep)
{
    int const b = C >= 3 && kind.rgb ? 2 : 0;
    int const r = C >= 3 && !kind.rgb ? 2 : 0;
    int const g = C >= 3 ? 1 : 0;
    constexpr bool alpha = C == 2 || C == 4;
    bool const inverted = kind.minIsWhite;
    // Each pixel from the row's start: stepping on past the last would leave
    // the samples or the picture.
    for (int i = 0; i < count; ++i) {
        T const* p = from + i * step;
        unsigned char* q = to + i * toStep;
        T const cb = Colour(p[b], inverted), cg = Colour(p[g], inverted), cr = Colour(p[r], inverted);
        if (alpha && kind.premultiplied) {
            T const a = p[C - 1];
            q[0] = Straight(cb, a);
            q[1] = Straight(cg, a);
            q[2] = Straight(cr, a);
        } else {
            q[0] = ToByte(cb);
            q[1] = ToByte(cg);
            q[2] = ToByte(cr);
        }
        q[3] = alpha ? ToByte(p[C - 1]) : 255;
    }
}

template <typename T>
void ConvertRow(T const* from, int channels, int count, Samples const& kind, unsigned char* to, std::ptrdiff_t toStep)
{
    switch (channels) {
    case 1:
        return ConvertRow<T, 1>(from, 1, count, kind, to, toStep);
    case 2:
        return ConvertRow<T, 2>(from, 2, count, kind, to, toStep);
    case 3:
        return ConvertRow<T, 3>(from, 3, count, kind, to, toStep);
    default:
        return ConvertRow<T, 4>(from, 4, count, kind, to, toStep);
    }
}

// The indices k in [0, count) for which start + k * step lies in [0, limit),
// narrowing [*first, *last); step is -1, 0 or 1.
void Keep(long long start, int step, long long limit, long long* first, long long* last)
{
    long long from = 0, to = 0;
    if (step == 0) {
        to = start >= 0 && start < limit ? *last : 0;
    } else if (step > 0) {
        from = -start;
        to = limit - start;
    } else {
        from = start - limit + 1;
        to = start + 1;
    }
    *first = std::max(*first, from);
    *last = std::min(*last, to);
}

// Each stored row of the block is a line of the picture: a row, a column,
// or either reversed. A stored pixel (c, r) of the whole image is placed at
// (u0 + c cu + r ru, v0 + c cv + r rv).
template <typename T>
void PlaceRows(Samples const& block, int column, int row, int storedWidth, int storedHeight, long long x, long long y,
               Picture& picture)
{
    struct Place {
        long long u0, cu, ru, v0, cv, rv;
    };
    long long const w = storedWidth - 1LL, h = storedHeight - 1LL;
    Place const places[8] = {
        {0, 1, 0, 0, 0, 1},  {w, -1, 0, 0, 0, 1}, {w, -1, 0, h, 0, -1}, {0, 1, 0, h, 0, -1},
        {0, 0, 1, 0, 1, 0},  {h, 0, -1, 0, 1, 0}, {h, 0, -1, w, -1, 0}, {0, 0, 1, w, -1, 0},
    };
    Place const& k = places[std::clamp(block.orientation, 1, 8) - 1];
    cv::Mat const& image = block.image;
    int const channels = image.channels();
    for (int i = 0; i < image.rows; ++i) {
        long long const c = column, r = static_cast<long long>(row) + i;
        long long const u = x + k.u0 + c * k.cu + r * k.ru;
        long long const v = y + k.v0 + c * k.cv + r * k.rv;
        long long first = 0, last = image.cols;
        Keep(u, static_cast<int>(k.cu), picture.width, &first, &last);
        Keep(v, static_cast<int>(k.cv), picture.height, &first, &last);
        if (first >= last)
            continue;
        ConvertRow(image.ptr<T>(i) + first * channels, channels, static_cast<int>(last - first), block,
                   picture.Pixel(static_cast<int>(u + first * k.cu), static_cast<int>(v + first * k.cv)),
                   static_cast<std::ptrdiff_t>(k.cu) * 4 + static_cast<std::ptrdiff_t>(k.cv) * picture.rowBytes);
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
    bool const alpha = image.channels() == 2 || image.channels() == 4;
    bool const covered = x <= 0 && y <= 0 && static_cast<long long>(x) + samples.Width() >= width &&
                         static_cast<long long>(y) + samples.Height() >= height;
    if (!alpha && !covered)
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                picture->Pixel(col, row)[3] = 255;
    PlaceSamples(samples, 0, 0, image.cols, image.rows, x, y, *picture);
    return picture;
}

void PlaceSamples(Samples const& block, int column, int row, int storedWidth, int storedHeight, long long x,
                  long long y, Picture& picture)
{
    switch (block.image.depth()) {
    case CV_8U:
        return PlaceRows<std::uint8_t>(block, column, row, storedWidth, storedHeight, x, y, picture);
    case CV_16U:
        return PlaceRows<std::uint16_t>(block, column, row, storedWidth, storedHeight, x, y, picture);
    case CV_32F:
        return PlaceRows<float>(block, column, row, storedWidth, storedHeight, x, y, picture);
    default:
        return PlaceRows<double>(block, column, row, storedWidth, storedHeight, x, y, picture);
    }
}

}  // namespace avxhost
