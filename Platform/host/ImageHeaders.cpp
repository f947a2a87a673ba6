/*
 * Tells a picture's size from the first bytes of its file, without decoding any pixel.
 * ReadImageHeader reads 24 bytes once and picks the branch by the signature they open with, never
 * by the file name. A PNG is answered from those bytes alone, a TIFF is handed by path to
 * ReadTiffSize, and an OpenEXR file is walked attribute by attribute on the same open handle. The
 * branches leave a reason in a local string, which the end of the function turns into one message
 * naming the file.
 */
#include "Platform/host/ImageHeaders.h"

#include "Platform/host/TiffFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace avxhost {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

unsigned char const kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
unsigned char const kExr[4] = {0x76, 0x2F, 0x31, 0x01};

// Each byte is widened before its shift, as a byte promoted to int could reach the sign bit at 24.
// The bytes 00 00 07 80 give 7 * 256 + 128 = 1920.
std::uint32_t BigEndian32(unsigned char const* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool ReadLittle32(std::FILE* file, std::int32_t* value)
{
    // Putting the value together from single bytes gives the same result on a host of either byte
    // order.
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    *value = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                       std::uint32_t(b[3]) << 24);
    return true;
}

// A NUL-terminated name of at most 255 bytes.
bool ReadName(std::FILE* file, std::string* name)
{
    name->clear();
    for (;;) {
        int const c = std::fgetc(file);
        // The length is tested before the byte is looked at, so a 256th character is refused even
        // when the NUL follows it, and a file without any NUL cannot make the name grow on.
        if (c == EOF || name->size() > 255)
            return false;
        if (c == 0)
            return true;
        *name += static_cast<char>(c);
    }
}

// Both corners belong to the window, so xMin equal to xMax is one column, not none.
struct Box {
    std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool seen = false;
};

// The attributes of the first header (the first part's in a multi-part
// file) up to the empty name that ends it; only the two windows matter.
// A window given twice is refused: readers differ on which one holds.
bool ReadExrWindows(std::FILE* file, Box* data, Box* display, std::string* why)
{
    std::int32_t version = 0;
    // The low byte holds the version and the bits above it are flags, so it is masked out before
    // the comparison.
    if (!ReadLittle32(file, &version) || (version & 0xFF) != 2) {
        *why = "an OpenEXR version the editor does not read";
        return false;
    }
    if (version & 0x800) {
        *why = "deep OpenEXR data, which the editor does not read";
        return false;
    }
    std::string name, type;
    for (;;) {
        if (!ReadName(file, &name)) {
            *why = "a broken OpenEXR header";
            return false;
        }
        if (name.empty())
            break;
        std::int32_t size = 0;
        if (!ReadName(file, &type) || !ReadLittle32(file, &size) || size < 0) {
            *why = "a broken OpenEXR header";
            return false;
        }
        // An attribute is stored as name, type, size and then value. A null box marks one that is
        // not needed, whose value is skipped by its size so that the next read starts on a name.
        Box* box = name == "dataWindow" ? data : name == "displayWindow" ? display : nullptr;
        if (!box) {
            if (std::fseek(file, size, SEEK_CUR) != 0) {
                *why = "a broken OpenEXR header";
                return false;
            }
            continue;
        }
        // The type and the size of 16, four 32-bit numbers, are checked before any corner is read.
        // The reads then run left to right in the order of the file and stop at the first that
        // fails.
        if (box->seen || type != "box2i" || size != 16 || !ReadLittle32(file, &box->xMin) ||
            !ReadLittle32(file, &box->yMin) || !ReadLittle32(file, &box->xMax) || !ReadLittle32(file, &box->yMax)) {
            *why = "a broken OpenEXR " + name;
            return false;
        }
        box->seen = true;
    }
    // Seeking past the end is no error: the end of the header must be there.
    if (std::feof(file) || std::ferror(file) || !data->seen || !display->seen) {
        *why = "a broken OpenEXR header";
        return false;
    }
    if (data->xMax < data->xMin || data->yMax < data->yMin || display->xMax < display->xMin ||
        display->yMax < display->yMin) {
        *why = "an empty OpenEXR window";
        return false;
    }
    return true;
}

}  // namespace

bool ReadImageHeader(std::string const& path, ImageHeader* header, std::string* error)
{
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        *error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    unsigned char start[24] = {};
    // A file shorter than the buffer is no error yet: each branch checks the count for the bytes
    // it needs.
    std::size_t const got = std::fread(start, 1, sizeof start, file.get());
    *header = ImageHeader();
    std::string why;
    if (got >= 8 && std::memcmp(start, kPng, 8) == 0) {
        header->kind = ImageKind::Png;
        // After the 8-byte signature come a 4-byte length and the chunk's type at 12, then the
        // width at 16 and the height at 20, which is why 24 bytes are needed.
        if (got < 24 || std::memcmp(start + 12, "IHDR", 4) != 0) {
            why = "a broken PNG header";
        } else {
            header->width = BigEndian32(start + 16);
            header->height = BigEndian32(start + 20);
            if (header->width == 0 || header->height == 0)
                why = "a broken PNG header";
        }
    } else if (got >= 4 && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0 ||
                            std::memcmp(start, "II+\0", 4) == 0 || std::memcmp(start, "MM\0+", 4) == 0)) {
        // II and MM give the byte order; the star is classic TIFF and the plus is BigTIFF.
        header->kind = ImageKind::Tiff;
        // Our handle is closed first, since the TIFF reader is given the path and not this file.
        file.reset();
        if (!ReadTiffSize(path, &header->width, &header->height, &why))
            why = why.empty() ? "a broken TIFF header" : why;
    } else if (got >= 4 && std::memcmp(start, kExr, 4) == 0) {
        header->kind = ImageKind::OpenExr;
        Box data, display;
        if (std::fseek(file.get(), 4, SEEK_SET) == 0 && ReadExrWindows(file.get(), &data, &display, &why)) {
            // Widened before subtracting, as the difference of two 32-bit corners can overflow an
            // int. Corners 0 and 1919 give a width of 1920. A data window starting at 100 in a
            // display window starting at 20 gives a dataX of 80; it is negative when the data
            // starts further left.
            header->width = static_cast<long long>(display.xMax) - display.xMin + 1;
            header->height = static_cast<long long>(display.yMax) - display.yMin + 1;
            header->dataX = static_cast<long long>(data.xMin) - display.xMin;
            header->dataY = static_cast<long long>(data.yMin) - display.yMin;
            header->dataWidth = static_cast<long long>(data.xMax) - data.xMin + 1;
            header->dataHeight = static_cast<long long>(data.yMax) - data.yMin + 1;
            *error = "";
            return true;
        }
    } else {
        *error = "\"" + path + "\" is not an image file the editor reads (PNG, TIFF or OpenEXR)";
        return false;
    }
    if (!why.empty()) {
        *error = "\"" + path + "\" has " + why;
        return false;
    }
    // Only PNG and TIFF get here with a size: their stored pixels are the whole picture, at offset
    // 0.
    header->dataWidth = header->width;
    header->dataHeight = header->height;
    return true;
}

}  // namespace avxhost
