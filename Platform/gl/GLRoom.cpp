#include "Platform/gl/GLRoom.h"

#include "Platform/ipp/ippi_address.h"

#include <cstdint>

namespace glroom {

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// Measured with Mesa 22.3's llvmpipe on 6000 x 6000 frames: the driver grew
// by about 20 MB beyond its textures while it compiled and drew the
// effects' programs, and read a frame back without a copy of its own.
constexpr std::size_t kDriverWork = 128 * kMB;

std::string MB(std::size_t bytes) { return std::to_string((bytes + kMB - 1) / kMB); }

}  // namespace

std::size_t DriverWorkRoom() { return kDriverWork; }

std::size_t TextureBytes(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    std::size_t const texel = format == PixelFormatBGRA8 || format == PixelFormatARGB8 ? 4 : 16;
    return std::size_t(width) * std::size_t(height) * texel;
}

bool RoomFor(std::size_t bytes, std::string* why)
{
    std::size_t const left = ipp_standin::AddressSpaceLeft();
    if (left == SIZE_MAX || (left >= bytes && left - bytes >= kDriverWork))
        return true;
    if (why)
        *why = "the address-space limit leaves " + std::to_string(left / kMB) + " MB" +
               (bytes ? ", too little for " + MB(bytes) + " MB of GL storage" : ", too little") +
               " and the " + MB(kDriverWork) + " MB the GL driver needs beside it to compile and draw";
    return false;
}

}  // namespace glroom
