#include "Platform/host/PngFiles.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace avxhost {

namespace {

// libpng leaves through longjmp on an error: the functions that call it
// below hold nothing that needs destroying, and every buffer lives in the
// caller's frame.
void OnError(png_structp png, png_const_charp message)
{
    auto* kept = static_cast<std::string*>(png_get_error_ptr(png));
    if (kept->empty())
        *kept = message ? message : "";
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct Layout {
    int channels = 0;
    int bits = 0;
    std::size_t rowBytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the header and sets the decoding up as OpenCV did.
bool Start(png_structp png, png_infop info, std::FILE* file, std::uint32_t maxSide, Layout* layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_user_limits(png, maxSide, maxSide);
    png_read_info(png, info);
    int const type = png_get_color_type(png, info);
    int const bits = png_get_bit_depth(png, info);
    bool const transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Grey keeps no transparent value: OpenCV read it as opaque grey.
    if (transparency && (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_RGB))
        png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY && bits < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (bits == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    layout->bits = png_get_bit_depth(png, info);
    layout->rowBytes = png_get_rowbytes(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    return true;
}

bool Finish(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

bool ReadPngSamples(std::string const& path, long long maxSide, Samples* samples, std::string* why)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::string kept;
    Reader reader;
    if (file)
        reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &kept, OnError, OnWarning);
    if (reader.png)
        reader.info = png_create_info_struct(reader.png);
    Layout layout;
    auto const side = static_cast<std::uint32_t>(std::clamp<long long>(maxSide, 1, PNG_UINT_31_MAX));
    bool ok = reader.info && Start(reader.png, reader.info, file.get(), side, &layout);
    int const depth = layout.bits == 16 ? CV_16U : CV_8U;
    ok = ok && layout.channels >= 1 && layout.channels <= 4 && (layout.bits == 8 || layout.bits == 16);
    if (ok) {
        samples->image.create(static_cast<int>(layout.height), static_cast<int>(layout.width),
                              CV_MAKETYPE(depth, layout.channels));
        ok = layout.rowBytes == static_cast<std::size_t>(samples->image.cols) * samples->image.elemSize();
    }
    if (ok) {
        std::vector<png_bytep> rows(layout.height);
        for (std::uint32_t y = 0; y < layout.height; ++y)
            rows[y] = samples->image.ptr(static_cast<int>(y));
        ok = Finish(reader.png, rows.data());
    }
    if (!ok) {
        *why = "a broken PNG image" + (kept.empty() ? std::string() : " (" + kept + ")");
        return false;
    }
    samples->rgb = true;
    samples->premultiplied = false;
    samples->orientation = 1;
    return true;
}

}  // namespace avxhost
