/*
 * Decodes a PNG file into Samples and encodes a Picture as one, through libpng. For reading, Start
 * fixes the row format, the caller allocates an image to match, and Finish decodes straight into
 * its rows; for writing, Encode sends its output through Put. A libpng error jumps back into
 * whichever of Start, Finish or Encode is running, which returns false, and the caller reports the
 * text kept in Messages.
 */
#include "Platform/host/PngFiles.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace avxhost {

namespace {

// libpng's first error and first warning about one file.
struct Messages {
    std::string error;
    std::string warning;

    // The error, with the warning that tells its cause.
    std::string Reason() const { return warning.empty() ? error : error + " (" + warning + ")"; }
};

// libpng leaves through longjmp on an error: the functions that call it
// below hold nothing that needs destroying, and every buffer lives in the
// caller's frame.
void OnError(png_structp png, png_const_charp message)
{
    auto* kept = static_cast<Messages*>(png_get_error_ptr(png));
    if (kept->error.empty())
        kept->error = message ? message : "";
    // libpng requires that its error handler never return, so the message is stored before the
    // jump.
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message)
{
    auto* kept = static_cast<Messages*>(png_get_error_ptr(png));
    if (kept->warning.empty())
        kept->warning = message ? message : "";
}

// The format after Start's conversions, not the stored one: a 4-bit palette image has 8 bits and 3
// channels here, or 4 with transparency.
struct Layout {
    int channels = 0;
    int bits = 0;
    std::size_t rowBytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the header and sets the decoding up: 8 or 16 bits as stored,
// palettes and grey below 8 bits widened.
bool Start(png_structp png, png_infop info, std::FILE* file, std::uint32_t maxSide, Layout* layout)
{
    // Each function sets its own target, because jumping into one that has already returned is
    // undefined.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // Must come before png_read_info, which checks the header against these limits, so an
    // oversized image fails before its pixels are allocated.
    png_set_user_limits(png, maxSide, maxSide);
    png_read_info(png, info);
    int const type = png_get_color_type(png, info);
    int const bits = png_get_bit_depth(png, info);
    bool const transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Grey keeps no transparent value: it reads as opaque grey.
    if (transparency && (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_RGB))
        png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY && bits < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // PNG stores 16-bit samples high byte first; CV_16U needs them in the machine's little-endian
    // order.
    if (bits == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    // Applies the conversions asked for above; before this call the queries below would describe
    // the stored format.
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    layout->bits = png_get_bit_depth(png, info);
    layout->rowBytes = png_get_rowbytes(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    return true;
}

// Each row needs room for the layout's rowBytes. Damage after the pixels can still fail the read.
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

// The file written, and the system's reason when a write of it failed.
struct Sink {
    std::FILE* file = nullptr;
    int error = 0;
};

// Clearing errno first keeps an old error from being reported; EIO stands in when the system gives
// no cause. The cause is stored before png_error, which does not return.
void Put(png_structp png, png_bytep data, png_size_t size)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, size, sink->file) != size) {
        sink->error = errno ? errno : EIO;
        png_error(png, "the file cannot be written");
    }
}

void Flush(png_structp png)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(sink->file) != 0) {
        sink->error = errno ? errno : EIO;
        png_error(png, "the file cannot be written");
    }
}

// 8-bit RGBA from BGRA rows, compressed for speed (rows filtered by their
// left neighbour, zlib's fastest level and run-length strategy).
bool Encode(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, std::uint32_t maxSide,
            png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // png_set_IHDR checks the size against these limits, so a picture that is too large fails
    // before anything is written.
    png_set_user_limits(png, maxSide, maxSide);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The filter stores each byte less the same channel of the pixel to its left, so flat areas
    // become runs of zeros: 7, 7, 7 turns into 7, 0, 0.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // Swaps red and blue in libpng's own copy of each row; the picture stays unchanged.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

bool ReadPngSamples(std::string const& path, long long maxSide, Samples* samples, std::string* why)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    Messages kept;
    // Declared after the file and the messages so that it is destroyed before them, as libpng
    // points to both.
    Reader reader;
    if (file)
        reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &kept, OnError, OnWarning);
    if (reader.png)
        reader.info = png_create_info_struct(reader.png);
    Layout layout;
    // Clamped so that the cast cannot wrap: 0 becomes 1. Sizes within the limit also fit an int
    // below.
    auto const side = static_cast<std::uint32_t>(std::clamp<long long>(maxSide, 1, PNG_UINT_31_MAX));
    bool ok = reader.info && Start(reader.png, reader.info, file.get(), side, &layout);
    int const depth = layout.bits == 16 ? CV_16U : CV_8U;
    ok = ok && layout.channels >= 1 && layout.channels <= 4 && (layout.bits == 8 || layout.bits == 16);
    if (ok) {
        samples->image.create(static_cast<int>(layout.height), static_cast<int>(layout.width),
                              CV_MAKETYPE(depth, layout.channels));
        // libpng fills rowBytes per row without knowing the matrix, so both must agree: 100 pixels
        // of three 16-bit channels are 600 bytes.
        ok = layout.rowBytes == static_cast<std::size_t>(samples->image.cols) * samples->image.elemSize();
    }
    if (ok) {
        std::vector<png_bytep> rows(layout.height);
        for (std::uint32_t y = 0; y < layout.height; ++y)
            rows[y] = samples->image.ptr(static_cast<int>(y));
        ok = Finish(reader.png, rows.data());
    }
    // A failed decode may leave the image allocated and partly filled, so the samples count only
    // on success.
    if (!ok) {
        *why = "a broken PNG image" + (kept.error.empty() ? std::string() : " (" + kept.error + ")");
        return false;
    }
    samples->rgb = true;
    samples->premultiplied = false;
    samples->orientation = 1;
    return true;
}

bool WritePng(std::string const& path, Picture const& picture, long long maxSide, std::string* why)
{
    // Nothing that may throw once the file is open.
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.Row(y));
    Sink sink;
    sink.file = std::fopen(path.c_str(), "wb");
    if (!sink.file) {
        *why = std::strerror(errno);
        return false;
    }
    Messages kept;
    Writer writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &kept, OnError, OnWarning);
    if (writer.png)
        writer.info = png_create_info_struct(writer.png);
    auto const side = static_cast<std::uint32_t>(std::clamp<long long>(maxSide, 1, PNG_UINT_31_MAX));
    bool ok = false;
    if (writer.info) {
        png_set_write_fn(writer.png, &sink, Put, Flush);
        ok = Encode(writer.png, writer.info, static_cast<std::uint32_t>(picture.width),
                    static_cast<std::uint32_t>(picture.height), side, rows.data());
    }
    // Closing writes out what is still buffered, so a full disk may show only here. A failure to
    // close counts only after a successful encode, which leaves an earlier reason in place.
    errno = 0;
    int const closed = std::fclose(sink.file);
    if (ok && closed != 0)
        sink.error = errno ? errno : EIO;
    // The system's reason goes first, because after a failed write libpng's message is only the
    // fixed text given in Put or Flush.
    if (ok && sink.error == 0)
        return true;
    *why = sink.error ? std::strerror(sink.error) : !kept.error.empty() ? kept.Reason() : "libpng cannot be started";
    return false;
}

}  // namespace avxhost
