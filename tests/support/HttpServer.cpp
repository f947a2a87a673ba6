#include "tests/support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

char const* ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void SendAll(int fd, std::string const& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

HttpServer::HttpServer()
{
    m_listen = BindLoopback(m_port);
    if (listen(m_listen, 16) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        close(m_listen);
        throw std::runtime_error("listen failed");
    }
    m_thread = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer()
{
    (void)!write(m_wake[1], "x", 1);
    m_thread.join();
    for (int fd : m_held)
        close(fd);
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

void HttpServer::Route(std::string const& path, Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(reply);
}

void HttpServer::Redirect(std::string const& path, std::string const& location)
{
    Reply reply;
    reply.status = 302;
    reply.body = "moved";
    reply.headers = {{"Location", location}};
    Route(path, reply);
}

std::string HttpServer::Url(std::string const& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

std::vector<HttpServer::Request> HttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HttpServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                Answer(fd);
        }
    }
}

void HttpServer::Answer(int fd)
{
    // A client that sends nothing cannot hold the server up for long.
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string data;
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(fd);
            return;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    const size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const size_t s1 = line.find(' ');
    const size_t s2 = line.find(' ', s1 + 1);
    request.method = line.substr(0, s1);
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    request.headers = data.substr(lineEnd + 2, headerEnd - lineEnd - 2);
    size_t contentLength = 0;
    const size_t cl = request.headers.find("Content-Length:");
    if (cl != std::string::npos)
        contentLength = std::strtoul(request.headers.c_str() + cl + 15, nullptr, 10);
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < contentLength) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.body.append(buffer, static_cast<size_t>(n));
    }

    Reply reply;
    reply.status = 404;
    reply.body = "no route";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        auto const found = m_routes.find(request.target.substr(0, request.target.find('?')));
        if (found != m_routes.end())
            reply = found->second;
        if (reply.hang) {
            m_held.push_back(fd);
            return;
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    for (auto const& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    SendAll(fd, out);
    close(fd);
}

int RefusingPort()
{
    int port = 0;
    const int fd = BindLoopback(port);
    // Bound but never listening: the kernel refuses connections to it, and the
    // port stays ours while the process runs, so nothing else can take it.
    static std::vector<int> kept;
    static std::mutex keptMutex;
    std::lock_guard<std::mutex> lock(keptMutex);
    kept.push_back(fd);
    return port;
}

}  // namespace testsupport
