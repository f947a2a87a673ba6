/*
 * Escapes text for use in URLs and tells whether the machine has a live network interface. Both
 * escapers walk the bytes, copy those on their keep list and turn the rest into %XX; they differ
 * in the list and in whether the text must be valid UTF-8. The connectivity test fetches the
 * system's interface list and passes it to a separate check that also accepts a list made by the
 * caller.
 */
#include "Common/Web/URLHelper.h"

#include "Common/UTF8.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace {

char const kHex[] = "0123456789ABCDEF";

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The high four bits pick the first digit and the low four the second: 0xE9 gives 14 and 9, so
// "%E9".
void AppendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

VKString ToVK(std::string const& s) { return VKString(s.data(), s.size()); }

}  // namespace

VKString URLHelper::EscapeStringForUrl(VKString const& text)
{
    if (text.IsEmpty())
        return VKString();
    std::wstring decoded;
    // Decoding serves only as the validity check; the loop below escapes the original bytes.
    if (!UTF8::Decode(text.ConstData(), text.Size(), decoded))
        return VKString();
    std::string out;
    out.reserve(text.Size() * 3);
    for (unsigned long i = 0; i < text.Size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // strchr also finds the terminating NUL, so c != 0 is needed to have a NUL byte escaped.
        // '%' is not on the list, so escaping twice turns "%20" into "%2520".
        if (IsAsciiAlnum(c) || (c != 0 && std::strchr("-_.!~*'();/?:@&=+$,", c)))
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c);
    }
    return ToVK(out);
}

VKString URLHelper::EscapeStringForUrlForced(VKString const& text)
{
    if (text.IsEmpty())
        return VKString();
    std::string out;
    out.reserve(text.Size() * 3);
    for (unsigned long i = 0; i < text.Size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsAsciiAlnum(c) || (c != 0 && std::strchr("-_.~@", c)))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += "%20";
        else
            AppendEscaped(out, c);
    }
    return ToVK(out);
}

VKString URLHelper::EscapeStringForUrlForced(VKUnicodeString const& text)
{
    return EscapeStringForUrlForced(text.ToUTF8());
}

bool URLHelper::CheckInternetConnection(char const* /*host*/)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    const bool reachable = HasReachableInterface(list);
    // The list is freed only after the walk, which reads its nodes in place.
    freeifaddrs(list);
    return reachable;
}

bool URLHelper::HasReachableInterface(ifaddrs const* interfaces)
{
    constexpr unsigned kLive = IFF_UP | IFF_RUNNING;
    for (ifaddrs const* i = interfaces; i; i = i->ifa_next) {
        // An entry may come without an address, so the pointer is tested before sa_family is read.
        // Both bits of kLive must be set: an interface that is up but not running is passed over.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || (i->ifa_flags & kLive) != kLive)
            continue;
        if (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)
            return true;
    }
    return false;
}
