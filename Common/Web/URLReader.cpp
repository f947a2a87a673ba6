/*
 * Fetches a document through http::Get under fixed limits of time and size, and offers byte-wise
 * escaping that is independent of the fetch.
 */
#include "Common/Web/URLReader.h"

#include "Common/Web/HttpRequest.h"

#include <cctype>
#include <cstring>
#include <string>

VKString URLReader::GetUrl(VKString const& url)
{
    if (url.IsEmpty())
        return VKString();
    http::Limits limits;
    limits.totalMs = kTimeoutSeconds * 1000;
    limits.connectMs = kTimeoutSeconds * 1000;
    limits.idleSeconds = kTimeoutSeconds;
    limits.maxBodyBytes = kMaxBodyBytes;
    const http::Response response = http::Get(std::string(url.ConstData(), url.Size()), limits);
    // A failed request and an empty document look the same to the caller.
    if (!response.transferred || response.body.empty())
        return VKString();
    return VKString(response.body.data(), response.body.size());
}

VKString URLReader::EscapeStringForUrl(VKString const& text)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.Size() * 3);
    for (unsigned long i = 0; i < text.Size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return VKString(out.data(), out.size());
}

bool URLReader::isNeedEncode(unsigned char c)
{
    // NUL is settled first because strchr below would match its own terminator and report that no
    // escaping is needed.
    if (c == 0)
        return true;
    // Taking an unsigned char keeps the argument within the range isalnum accepts.
    if (c > 127)
        return !std::isalnum(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return false;
    return !std::strchr(":/._\\", c);
}
