// The stand-in editor's image reader: any bytes, as a PNG, TIFF or OpenEXR
// file (known by its first bytes), through libpng, libtiff or the OpenEXR
// library and the conversion into the editor's picture. A file is either
// refused with a reason, or read into a picture of the size its header
// states (an OpenEXR file's display window), whole and within the bound.
#include "Platform/host/ImageFiles.h"
#include "Platform/host/ImageHeaders.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The editor reads pictures of up to 2^30 pixels; here 2^16, so that a file
// that states a huge size is refused from its header, and one that may be
// read is decoded in a fraction of a millisecond.
constexpr long long kFuzzPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    static MemoryFile const file("image");
    file.Write(data, size);
    std::string error;
    auto const picture = avxhost::ReadPicture(file.Path(), &error, kFuzzPixels);
    if (!picture) {
        RB_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        return 0;
    }
    avxhost::ImageHeader header;
    std::string why;
    RB_FUZZ_CHECK(avxhost::ReadImageHeader(file.Path(), &header, &why), "a picture from a file whose header is refused");
    RB_FUZZ_CHECK(picture->width == header.width && picture->height == header.height,
                  "a picture of another size than its file states");
    RB_FUZZ_CHECK(picture->width > 0 && picture->height > 0 &&
                      static_cast<long long>(picture->width) * picture->height <= kFuzzPixels,
                  "a picture beyond the bound");
    RB_FUZZ_CHECK(picture->rowBytes == picture->width * 4 &&
                      picture->pixels.size() == static_cast<std::size_t>(picture->rowBytes) * picture->height,
                  "a picture whose rows are not all there");
    return 0;
}
