// URL escaping and the connectivity test.
#pragma once

#include "Common/VKString.h"

struct ifaddrs;

class URLHelper {
public:
    // Percent escaping of a URL's text: letters, digits and
    // "-_.!~*'();/?:@&=+$," stay, every other byte of the UTF-8 text becomes
    // %XX. '&', '=', '+' and '?' stay, so query values need the forced form.
    // Empty for an empty text or text that is not UTF-8.
    static VKString EscapeStringForUrl(VKString const& text);
    // Escaping for query values: letters, digits and "-_.~@" stay, a blank
    // becomes %20 and every other byte %XX (upper-case hexadecimal).
    static VKString EscapeStringForUrlForced(VKString const& text);
    static VKString EscapeStringForUrlForced(VKUnicodeString const& text);

    // True when some interface other than loopback is up and running with an
    // IPv4 or IPv6 address. The host is not consulted.
    static bool CheckInternetConnection(char const* host);
    // The same test over a given interface list.
    static bool HasReachableInterface(ifaddrs const* interfaces);
};
