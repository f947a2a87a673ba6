// Room in the address space for the GL driver's own work.
//
// Mesa's software GL keeps its textures in the process's memory and does not
// survive running out of address space: a compile that cannot allocate
// throws through the driver and ends the process, and a texture whose
// storage failed is left half made and crashes when it is freed. So under an
// address-space limit (ulimit -v) the render's GL objects are made only
// where the room the driver needs beside them to compile and draw remains.
#pragma once

#include "Common/Frame.h"

#include <cstddef>
#include <string>

namespace glroom {

// What the driver takes beyond its objects while it compiles a program and
// draws with it.
std::size_t DriverWorkRoom();

// The storage of a texture of the size in the format, as the driver keeps it.
std::size_t TextureBytes(int width, int height, PixelFormat format);

// True when `bytes` more (an object's storage) leave the driver's work room
// under the process's address-space limit; always without a limit. Else
// false with the reason.
bool RoomFor(std::size_t bytes, std::string* why);

}  // namespace glroom
