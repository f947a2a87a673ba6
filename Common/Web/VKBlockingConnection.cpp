/*
 * Reduces an HTTP GET to a yes or no under a time limit.
 */
#include "Common/Web/VKBlockingConnection.h"

#include "Common/Web/HttpRequest.h"

#include <cmath>
#include <string>

bool VKBlockingConnection::connect(VKString const& url, double timeout)
{
    // A day bounds the milliseconds libcurl takes as a long.
    constexpr double kLongestSeconds = 86400.0;
    // Written as a negation so that NaN is refused too.
    if (url.IsEmpty() || !(timeout > 0.0))
        return false;
    http::Limits limits;
    // Rounding up turns 0.0001 seconds into 1 ms; a total of 0 would mean no limit.
    limits.totalMs = static_cast<long>(std::ceil(std::fmin(timeout, kLongestSeconds) * 1000.0));
    limits.body = http::Body::Drop;
    return http::Get(std::string(url.ConstData(), url.Size()), limits).transferred;
}
