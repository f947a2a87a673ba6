// The lenient Base64 decoder: any text decodes within the estimate without
// touching a byte past it, and what it gives encodes and decodes back to
// itself.
#include "Common/Base64.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    unsigned long const room = EstimateBas64DecodedDataSize(size);
    // Exactly the room the decoder asks for: AddressSanitizer sees any byte past it.
    std::vector<unsigned char> bytes(room);
    unsigned long length = room;
    RB_FUZZ_CHECK(Base64DecodeData(data, size, bytes.data(), &length), "a text with room enough fails");
    RB_FUZZ_CHECK(length <= room, "more bytes than the estimate");
    bytes.resize(length);

    for (signed char lineBreaks : {0, 1}) {
        unsigned long const encodedRoom = EstimateBas64EncodedDataSize(length);
        std::vector<char> text(encodedRoom);
        unsigned long textLength = encodedRoom;
        RB_FUZZ_CHECK(Base64EncodeData(bytes.data(), length, text.data(), &textLength, lineBreaks),
                      "bytes that were decoded cannot be encoded");
        std::vector<unsigned char> again(EstimateBas64DecodedDataSize(textLength));
        unsigned long againLength = again.size();
        RB_FUZZ_CHECK(Base64DecodeData(text.data(), textLength, again.data(), &againLength), "our text fails");
        RB_FUZZ_CHECK(againLength <= again.size(), "more bytes than the estimate");
        again.resize(againLength);
        RB_FUZZ_CHECK(again == bytes, "the round trip changes the bytes");
    }
    return 0;
}
