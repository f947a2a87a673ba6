// A real HTTP/1.1 server on 127.0.0.1 for tests of the network code: fixed
// answers per path, answers that never come, and a record of the requests.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class HttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Read the request and never answer (the connection stays open until
        // the server stops).
        bool hang = false;
    };
    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::string headers;
        std::string body;
    };

    // Listens on a free port of 127.0.0.1 at once.
    HttpServer();
    ~HttpServer();
    HttpServer(HttpServer const&) = delete;
    HttpServer& operator=(HttpServer const&) = delete;

    // The reply to requests whose path (the target without its query) is path;
    // other paths get 404 with the body "no route".
    void Route(std::string const& path, Reply reply);
    // A 302 to location.
    void Redirect(std::string const& path, std::string const& location);

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by target.
    std::string Url(std::string const& target) const;
    std::vector<Request> Requests() const;

private:
    void Serve();
    void Answer(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_routes;
    std::vector<Request> m_requests;
    std::vector<int> m_held;
    std::thread m_thread;
};

// A port of 127.0.0.1 on which nothing listens (connections are refused).
int RefusingPort();

inline HttpServer::Reply MakeReply(int status, std::string body)
{
    HttpServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

inline HttpServer::Reply HangingReply()
{
    HttpServer::Reply r;
    r.hang = true;
    return r;
}

}  // namespace testsupport
