#include "Common/Web/HttpRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace http {

namespace {

std::atomic<long> g_overrideMs{0};

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


struct Transfer {
    Response* response;
    Limits const* limits;
};

// A new response starts on every status line, so the body of a redirect is
// not mixed into the final one.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* response = static_cast<Transfer*>(user)->response;
    const size_t bytes = size * count;
    if (bytes >= 5 && std::string(data, 5) == "HTTP/")
        response->body.clear();
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const std::size_t cap = transfer->limits->maxBodyBytes;
    if (cap && transfer->response->body.size() + bytes > cap)
        return 0;  // fails the transfer
    transfer->response->body.append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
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
        limits.totalMs = overrideMs;
        limits.connectMs = overrideMs;
        limits.idleSeconds = (overrideMs + 999) / 1000;
    }

    Transfer transfer{&response, &limits};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 16L);
    // No signals: requests may run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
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
    response.transferred = code == CURLE_OK;
    if (!response.transferred)
        response.body.clear();
    return response;
}

void SetTimeoutOverrideMs(long ms) { g_overrideMs.store(ms > 0 ? ms : 0); }

long TimeoutOverrideMs() { return g_overrideMs.load(); }

}  // namespace http
