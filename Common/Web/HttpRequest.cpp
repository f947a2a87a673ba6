#include "Common/Web/HttpRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace http {

namespace {

std::atomic<long> g_overrideMs{0};

std::mutex g_authorityMutex;
std::string g_authorityPem;

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(char const* data, std::size_t size, char const* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (size < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = data[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The status of a status line ("HTTP/1.1 302 Found", "HTTP/2 200"), 0 when
// it has none.
long StatusOf(char const* line, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && line[i] != ' ') ++i;
    while (i < size && line[i] == ' ') ++i;
    long status = 0;
    for (int digits = 0; digits < 3 && i < size && line[i] >= '0' && line[i] <= '9'; ++digits, ++i)
        status = status * 10 + (line[i] - '0');
    return status;
}

struct Transfer {
    Response* response;
    Limits const* limits;
    long status = 0;            // the answer whose headers are coming in
    bool location = false;      // it names another address
    bool headersDone = false;   // Body::Headers: the final answer's headers are in
};

// Every callback runs inside libcurl's C code: nothing may throw out of it.
//
// A new response starts on every status line, so the body of a redirect is
// not mixed into the final one.
size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        transfer->status = StatusOf(data, bytes);
        transfer->location = false;
        transfer->response->body.clear();
        return bytes;
    }
    if (StartsWithNoCase(data, bytes, "location:")) transfer->location = true;
    const bool blankLine = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    // Interim answers (1xx) and redirects that libcurl follows are not the
    // final answer.
    const long kind = transfer->status / 100;
    if (blankLine && transfer->limits->body == Body::Headers && kind != 1 && !(kind == 3 && transfer->location)) {
        transfer->headersDone = true;
        return 0;  // ends the transfer
    }
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    switch (transfer->limits->body) {
    case Body::Drop:
        return bytes;
    case Body::Headers:
        // Only the final answer's body reaches here.
        transfer->headersDone = true;
        return 0;  // ends the transfer
    case Body::Keep:
        break;
    }
    const std::size_t cap = transfer->limits->maxBodyBytes;
    if (cap && transfer->response->body.size() + bytes > cap)
        return 0;  // fails the transfer
    try {
        transfer->response->body.append(data, bytes);
    } catch (...) {
        return 0;  // no room for the body: fails the transfer
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    std::atomic<bool> const* cancel = static_cast<Transfer*>(user)->limits->cancel;
    return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

Response Get(std::string const& url, Limits const& asked)
{
    Response response;
    if (url.empty())
        return response;
    InitOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return response;

    Limits limits = asked;
    const long overrideMs = g_overrideMs.load();
    if (overrideMs > 0) {
        if (limits.totalMs > 0) limits.totalMs = overrideMs;
        if (limits.connectMs > 0) limits.connectMs = overrideMs;
        if (limits.idleSeconds > 0) limits.idleSeconds = (overrideMs + 999) / 1000;
    }
    std::string authority;
    {
        std::lock_guard<std::mutex> lock(g_authorityMutex);
        authority = g_authorityPem;
    }

    Transfer transfer{&response, &limits};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // What was asked over https is not given away over http.
    const bool secure = StartsWithNoCase(url.data(), url.size(), "https:");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 16L);
    // No signals: requests may run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is no answer of the server's.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (!authority.empty()) {
        curl_blob blob{authority.data(), authority.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    if (limits.cancel) {
        if (limits.cancel->load())
            return response;
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (limits.totalMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.totalMs);
    if (limits.connectMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    if (limits.idleSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.idleSeconds);
    }

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    response.transferred = code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.headersDone);
    if (!response.transferred || limits.body != Body::Keep)
        response.body.clear();
    return response;
}

void SetTimeoutOverrideMs(long ms) { g_overrideMs.store(ms > 0 ? ms : 0); }

long TimeoutOverrideMs() { return g_overrideMs.load(); }

void SetCertificateAuthorityOverride(std::string pem)
{
    std::lock_guard<std::mutex> lock(g_authorityMutex);
    g_authorityPem = std::move(pem);
}

}  // namespace http
