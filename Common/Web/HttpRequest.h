// The one HTTP client of the foundation library, over libcurl: a blocking GET
// limited to http and https (redirects included), with the caller's limits.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace http {

struct Limits {
    // Whole request, 0 for none.
    long totalMs = 0;
    // Connection set-up, 0 for libcurl's own.
    long connectMs = 0;
    // Fail when fewer than one byte a second arrives for this long, 0 for never.
    long idleSeconds = 0;
    // Fail when a body grows beyond this, 0 for no limit (answers from
    // outside are capped).
    std::size_t maxBodyBytes = 0;
    // Fail as soon as this becomes true (checked several times a second), so
    // that an owner going away need not wait for a slow server.
    std::atomic<bool> const* cancel = nullptr;
};

struct Response {
    bool transferred = false;  // the request completed, whatever the HTTP status
    long status = 0;           // the last response's HTTP status, 0 without one
    std::string body;          // the last response's body
};

// Follows redirects between http and https addresses only; a redirect to any
// other scheme fails the request.
Response Get(std::string const& url, Limits const& limits);

// Tests: when set above 0, replaces every limit of every request (the total,
// the connection and the idle time, the last in whole seconds rounded up) so
// that the time-outs can be seen without waiting out the real ones. 0 restores
// the callers' limits.
void SetTimeoutOverrideMs(long ms);
long TimeoutOverrideMs();

}  // namespace http
