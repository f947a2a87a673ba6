// The one HTTP client of the foundation library, over libcurl: a blocking GET
// limited to http and https (redirects included), with the caller's limits.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace http {

// What a request does with the final answer's body.
enum class Body {
    Keep,     // into Response::body, up to maxBodyBytes
    Drop,     // read to its end and dropped: only whether the answer completed counts
    Headers,  // not read: the request ends, completed, once the answer's headers are in
};

struct Limits {
    // Whole request, 0 for none.
    long totalMs = 0;
    // Connection set-up, 0 for libcurl's own.
    long connectMs = 0;
    // Fail when fewer than one byte a second arrives for this long, 0 for never.
    long idleSeconds = 0;
    Body body = Body::Keep;
    // Fail when a kept body grows beyond this, 0 for no limit (answers from
    // outside are capped).
    std::size_t maxBodyBytes = 0;
    // Fail as soon as this becomes true (checked several times a second), so
    // that an owner going away need not wait for a slow server.
    std::atomic<bool> const* cancel = nullptr;
};

struct Response {
    bool transferred = false;  // the request completed, whatever the HTTP status
    long status = 0;           // the last response's HTTP status, 0 without one
    std::string body;          // the last response's body, when kept
};

// Follows redirects between http and https addresses only, and from an https
// address to https addresses only; a redirect to any other scheme fails the
// request.
Response Get(std::string const& url, Limits const& limits);

// Tests: when set above 0, replaces each limit of time that a request sets
// (the total, the connection and the idle time, the last in whole seconds
// rounded up) so that the time-outs can be seen without waiting out the real
// ones; a limit the request does not set stays unset. 0 restores the callers'
// limits.
void SetTimeoutOverrideMs(long ms);
long TimeoutOverrideMs();

// Tests: when not empty, the one certificate authority (PEM text) that https
// requests trust, in place of the system's, so that a server of the test's
// own can be reached. Empty restores the system's.
void SetCertificateAuthorityOverride(std::string pem);

}  // namespace http
