// A blocking HTTP request that only tells whether it completed in time.
#pragma once

#include "Common/VKString.h"

class VKBlockingConnection {
public:
    // Requests url and waits at most timeout seconds. True when the request
    // completed, whatever its HTTP status; a request that runs out of time is
    // abandoned and counts as failed. The body is read and dropped.
    static bool connect(VKString const& url, double timeout);
};
