// A synchronous GET of a whole document.
#pragma once

#include "Common/VKString.h"

#include <cstddef>

class URLReader {
public:
    URLReader() = default;
    virtual ~URLReader() = default;

    void Close() {}
    void CloseConnection() {}

    // The body of the answer, whatever its HTTP status (an error page is a
    // body too); empty when the URL is empty, the request fails or the body is
    // empty. Gives up after 10 seconds, and on a body larger than 16 MiB.
    VKString GetUrl(VKString const& url);

    // Every byte as '%' and two upper-case hexadecimal digits.
    static VKString EscapeStringForUrl(VKString const& text);
    // Whether c must be escaped: false for ASCII letters and digits, ':', '/',
    // '.', '_' and backslash, and for bytes above 127 that the process locale
    // calls letters or digits; true otherwise (NUL included).
    static bool isNeedEncode(unsigned char c);

    static constexpr long kTimeoutSeconds = 10;
    static constexpr std::size_t kMaxBodyBytes = 16u << 20;
};
