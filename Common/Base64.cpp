/*
 * Converts bytes to Base64 text and back between buffers the caller owns. The caller sizes the
 * output with the matching estimate, passes that capacity in through *outLen and gets the real
 * length back through the same variable. Both directions recompute the estimate and refuse a
 * smaller buffer up front, because their loops write without bounds checks.
 */
#include "Common/Base64.h"

#include <cstring>

namespace {

char const kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned long kLineLength = 72;

// The digit of c, or -1 outside the alphabet. A NUL reads as the digit 0, as
// the decoders this replaces did.
int DigitOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == 0)
        return 0;
    return -1;
}

}  // namespace

unsigned long EstimateBas64EncodedDataSize(unsigned long n)
{
    // A started group of three bytes costs four characters: n = 100 gives 34 groups, 136
    // characters, and 138 with the CR LF of its one full line.
    const unsigned long chars = (n / 3 + (n % 3 != 0)) * 4;
    return (chars / kLineLength) * (kLineLength + 2) + chars % kLineLength;
}

unsigned long EstimateBas64DecodedDataSize(unsigned long n)
{
    return (n / 4 + (n % 4 != 0)) * 3;
}

bool Base64EncodeData(void const* data, unsigned long n, char* out, unsigned long* outLen,
                      signed char lineBreaks)
{
    if (!outLen)
        return false;
    const unsigned long needed = EstimateBas64EncodedDataSize(n);
    if (*outLen < needed || (n != 0 && (!data || !out)))
        return false;
    auto const* in = static_cast<unsigned char const*>(data);
    unsigned long written = 0;
    unsigned long onLine = 0;
    auto put = [&](char c) {
        out[written++] = c;
        // The break follows the 72nd character at once, so 54 input bytes end in CR LF after their
        // only line; the estimate counts that pair.
        if (lineBreaks && ++onLine == kLineLength) {
            out[written++] = '\r';
            out[written++] = '\n';
            onLine = 0;
        }
    };
    for (unsigned long i = 0; i < n; i += 3) {
        const unsigned long left = n - i;
        // Absent bytes count as zero bits: a lone 'M' (77) yields the digits 19 and 16, then
        // padding, hence TQ==.
        const unsigned group = (unsigned(in[i]) << 16) | (left > 1 ? unsigned(in[i + 1]) << 8 : 0u) |
                               (left > 2 ? unsigned(in[i + 2]) : 0u);
        put(kAlphabet[(group >> 18) & 63]);
        put(kAlphabet[(group >> 12) & 63]);
        put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        put(left > 2 ? kAlphabet[group & 63] : '=');
    }
    *outLen = written;
    return true;
}

bool Base64DecodeData(void const* text, unsigned long n, void* out, unsigned long* outLen)
{
    if (!outLen)
        return false;
    auto* dst = static_cast<unsigned char*>(out);
    // The fill precedes the size check, so a refused call has changed out as well, and text must
    // not overlap out.
    if (dst && *outLen)
        std::memset(dst, '.', *outLen);
    if (*outLen < EstimateBas64DecodedDataSize(n) || (n != 0 && (!text || !dst)))
        return false;
    auto const* in = static_cast<unsigned char const*>(text);
    unsigned long written = 0;
    unsigned bits = 0;
    int nbits = 0;
    unsigned long i = 0;
    while (i < n) {
        const unsigned char c = in[i];
        if (c == '=')
            break;
        const int digit = DigitOf(c);
        if (digit < 0) {
            // A run of white space and other characters outside the alphabet.
            while (i < n && in[i] != '=' && DigitOf(in[i]) < 0)
                ++i;
            continue;
        }
        ++i;
        // At most 6 bits wait here when a digit adds 6 more, so 16 are enough. For TWFu, 19 and 22
        // make 1238; shifting off 4 spare bits gives 77, 'M'.
        bits = ((bits << 6) | unsigned(digit)) & 0xFFFFu;
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            dst[written++] = static_cast<unsigned char>(bits >> nbits);
        }
    }
    *outLen = written;
    return true;
}
