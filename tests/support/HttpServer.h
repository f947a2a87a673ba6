// A real HTTP/1.1 server on 127.0.0.1 for tests of the network code, plain or
// over TLS: fixed answers per path, answers that never come, come slowly or
// never end, and a record of the requests.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class HttpServer {
public:
    enum class Transport { Plain, Tls };

    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Read the request and never answer (the connection stays open until
        // the server stops).
        bool hang = false;
        // The body goes out paceBytes at a time, paceMs apart (the first at
        // once); 0 sends it whole.
        std::size_t paceBytes = 0;
        int paceMs = 0;
        // In place of the body: bytes without end and without a length (paced
        // as above), until the client goes away. A client that never stops
        // reading gets kEndlessBytes, then waits as with hang.
        bool endless = false;
    };
    static constexpr std::size_t kEndlessBytes = std::size_t(256) << 20;

    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::string headers;
        std::string body;
    };

    // Listens on a free port of 127.0.0.1 at once. Over TLS it shows the
    // certificate of Certificate() for 127.0.0.1.
    explicit HttpServer(Transport transport = Transport::Plain);
    ~HttpServer();
    HttpServer(HttpServer const&) = delete;
    HttpServer& operator=(HttpServer const&) = delete;

    // The reply to requests whose path (the target without its query) is path;
    // other paths get 404 with the body "no route".
    void Route(std::string const& path, Reply reply);
    // A 302 to location.
    void Redirect(std::string const& path, std::string const& location);

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https over TLS) followed by target.
    std::string Url(std::string const& target) const;
    std::vector<Request> Requests() const;

    // The self-signed certificate (PEM) of every TLS server of the process,
    // which a client must be told to trust.
    static std::string const& Certificate();

    class Connection;

private:
    void Serve();
    void Answer(std::unique_ptr<Connection> connection);
    // Sends data, waiting for room; false once the client is gone or the
    // server stops.
    bool Send(Connection& connection, char const* data, std::size_t size) const;
    // False when the server stops meanwhile.
    bool Pause(int ms) const;
    void Hold(std::unique_ptr<Connection> connection);

    Transport m_transport;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_routes;
    std::vector<Request> m_requests;
    std::vector<std::unique_ptr<Connection>> m_held;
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

// A body that comes at 2 bytes a second.
inline HttpServer::Reply TricklingReply(std::string body)
{
    HttpServer::Reply r = MakeReply(200, std::move(body));
    r.paceBytes = 1;
    r.paceMs = 500;
    return r;
}

inline HttpServer::Reply EndlessReply()
{
    HttpServer::Reply r;
    r.endless = true;
    return r;
}

}  // namespace testsupport
