/*
 * Answers HTTP requests on a loopback port from a single background thread, one connection at a
 * time. Serve accepts a client, Connection hides whether the bytes go plain or through TLS, and
 * Answer reads the request, records it, looks up the reply and sends it through Send and Pause.
 * Tests change the routes and read the record from other threads, so both are guarded by m_mutex.
 * The destructor writes one byte into the m_wake pipe; nobody reads it out, so every later poll on
 * that pipe sees it and the thread comes to its end.
 */
#include "tests/support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

// The caller owns the returned socket, which is bound but not yet listening.
int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below then reads back which one it was.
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

// Issuer and subject are the same certificate in the context, since it signs itself. X509_add_ext
// stores a copy, so the extension made here is still ours to free.
void AddExtension(X509* certificate, int nid, char const* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        throw std::runtime_error("certificate extension failed");
    X509_EXTENSION_free(extension);
}

// One key and self-signed certificate for 127.0.0.1 for the whole process,
// kept for its life.
struct TlsIdentity {
    SSL_CTX* context = nullptr;
    std::string certificatePem;

    TlsIdentity()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate)
            throw std::runtime_error("key generation failed");
        // The field counts from zero, so 2 means X.509 version 3, the one that may carry
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour ago until 7 * 86400 = 604800 seconds, or seven days, after the
        // identity was made.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("127.0.0.1"), -1,
                                   -1, 0);
        // The issuer name is copied from the subject, so the CN entry has to be in place before
        // this.
        X509_set_issuer_name(certificate, name);
        AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
        // The signature covers everything set above, so a field or extension changed after it
        // would make the certificate invalid.
        if (!X509_sign(certificate, key, EVP_sha256()))
            throw std::runtime_error("certificate signing failed");

        BIO* pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, certificate);
        char* text = nullptr;
        // text points into the BIO's own memory, so the copy must be made before BIO_free.
        const long length = BIO_get_mem_data(pem, &text);
        certificatePem.assign(text, static_cast<std::size_t>(length));
        BIO_free(pem);

        context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate(context, certificate) != 1 ||
            SSL_CTX_use_PrivateKey(context, key) != 1)
            throw std::runtime_error("TLS set-up failed");
        // The context holds its own references to the certificate and the key, so ours can go.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

TlsIdentity& Identity()
{
    // Built by the first caller, with other threads waiting for it; never deleted, so it stays
    // usable while other statics are destroyed at exit.
    static TlsIdentity* const identity = new TlsIdentity;
    return *identity;
}

}  // namespace

// A client's connection, plain or over TLS.
class HttpServer::Connection {
public:
    // Takes over fd. Over TLS the handshake happens right here, on the server's thread, with each
    // wait for the client bounded by the receive timeout.
    Connection(int fd, SSL_CTX* tls) : m_fd(fd)
    {
        // A client that sends nothing cannot hold the server up for long.
        timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (!tls)
            return;
        m_ssl = SSL_new(tls);
        if (!m_ssl || SSL_set_fd(m_ssl, fd) != 1 || SSL_accept(m_ssl) != 1) {
            // With m_ssl null the destructor does not free it twice, but Receive and Write would
            // now treat the connection as plain; hence Serve drops one that Failed.
            SSL_free(m_ssl);
            m_ssl = nullptr;
            m_failed = true;
        }
        // OpenSSL's error queue belongs to the thread, and entries left in it could make
        // SSL_get_error misjudge a later call on another connection.
        ERR_clear_error();
    }
    ~Connection()
    {
        // Does nothing for a plain connection, where m_ssl is null. SSL_set_fd leaves the
        // descriptor to its owner, so it is closed separately.
        SSL_free(m_ssl);
        close(m_fd);
    }
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    bool Failed() const { return m_failed; }
    int Fd() const { return m_fd; }
    // As recv: above 0 the bytes read.
    long Receive(char* buffer, std::size_t size)
    {
        if (!m_ssl)
            return recv(m_fd, buffer, size, 0);
        // SSL_read takes an int, and the cap of 1 << 30 keeps the cast in range.
        const int n = SSL_read(m_ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        ERR_clear_error();
        return n;
    }
    // From here on writes never block, so that a client that stops reading
    // cannot hold the server up.
    void StartWriting() { fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK); }
    // The bytes written; 0 when there is no room yet (try again with the
    // same data), below 0 when the client is gone.
    long Write(char const* data, std::size_t size)
    {
        if (!m_ssl) {
            // MSG_NOSIGNAL turns a vanished client into an error here; otherwise SIGPIPE could end
            // the whole test process.
            const ssize_t n = send(m_fd, data, size, MSG_NOSIGNAL);
            return n >= 0 ? n : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        }
        const int n = SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        // SSL_get_error looks at the error queue, so it has to come before the queue is cleared.
        const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, n);
        ERR_clear_error();
        return n > 0 ? n : (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) ? 0 : -1;
    }
    // The end of a whole answer: over TLS the client is told so.
    void Finish()
    {
        // Sends the close notice without waiting for the client's. Answer gets here only after the
        // full body, so a client can tell a body cut short from a complete one.
        if (m_ssl)
            SSL_shutdown(m_ssl);
        ERR_clear_error();
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_failed = false;
};

HttpServer::HttpServer(Transport transport) : m_transport(transport)
{
    // Making the identity now lets a failure reach the test as an exception from the constructor;
    // thrown on the server thread it would end the process.
    if (m_transport == Transport::Tls)
        Identity();
    m_listen = BindLoopback(m_port);
    if (listen(m_listen, 16) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        close(m_listen);
        throw std::runtime_error("listen failed");
    }
    // Started last, because Serve uses the sockets and the pipe at once. The port is already
    // listening, so clients that come before the thread runs wait in the kernel's queue.
    m_thread = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer()
{
    (void)!write(m_wake[1], "x", 1);
    // The thread polls these descriptors and may add to m_held, so it must be finished before
    // anything is cleared or closed; after that no lock is needed.
    m_thread.join();
    m_held.clear();
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string const& HttpServer::Certificate() { return Identity().certificatePem; }

void HttpServer::Route(std::string const& path, Reply reply)
{
    // Routes may be changed while the server runs; a new reply for a known path replaces the old
    // one.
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
    return (m_transport == Transport::Tls ? "https" : "http") + std::string("://127.0.0.1:") +
           std::to_string(m_port) + target;
}

// Hands out a copy made under the lock, so the caller can go through it while the server records
// more.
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
        // Looked at before the listening socket, so that stopping wins over clients still waiting.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            auto connection =
                std::make_unique<Connection>(fd, m_transport == Transport::Tls ? Identity().context : nullptr);
            // Answer runs to its end before the next accept, so a slow reply delays later clients,
            // while a held connection does not. A failed connection is closed at the end of this
            // round.
            if (!connection->Failed())
                Answer(std::move(connection));
        }
    }
}

bool HttpServer::Send(Connection& connection, char const* data, std::size_t size) const
{
    std::size_t sent = 0;
    while (sent < size) {
        pollfd fds[2] = {{connection.Fd(), POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // The wake pipe is polled along with the socket, so a client that stops reading cannot
        // keep the destructor waiting in join.
        if (fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP)))
            return false;
        const long n = connection.Write(data + sent, size - sent);
        if (n < 0)
            return false;
        // When n is 0 nothing moves on, and the next round offers the same data again, as Write
        // asks.
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool HttpServer::Pause(int ms) const
{
    pollfd wake{m_wake[0], POLLIN, 0};
    // The poll serves as a sleep that can be interrupted: 0 means the time ran out, 1 that the
    // wake byte is there.
    return ms <= 0 || poll(&wake, 1, ms) == 0;
}

void HttpServer::Hold(std::unique_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.push_back(std::move(connection));
}

void HttpServer::Answer(std::unique_ptr<Connection> connection)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    // Searches all the data after each read, so a blank line split between two reads is still
    // found.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = connection->Receive(buffer, sizeof buffer);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    const size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const size_t s1 = line.find(' ');
    const size_t s2 = line.find(' ', s1 + 1);
    request.method = line.substr(0, s1);
    // For "GET /a?x=1 HTTP/1.1", s1 is 3 and s2 is 10, so the target is the 6 characters from
    // position 4, "/a?x=1".
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    request.headers = data.substr(lineEnd + 2, headerEnd - lineEnd - 2);
    size_t contentLength = 0;
    const size_t cl = request.headers.find("Content-Length:");
    // 15 is the length of "Content-Length:"; strtoul skips the space after it and stops at the
    // line's end.
    if (cl != std::string::npos)
        contentLength = std::strtoul(request.headers.c_str() + cl + 15, nullptr, 10);
    // The start of the body may have come in the same read as the headers; the loop fetches the
    // rest, and a body that breaks off is recorded as far as it came.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < contentLength) {
        const long n = connection->Receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.body.append(buffer, static_cast<size_t>(n));
    }

    Reply reply;
    reply.status = 404;
    reply.body = "no route";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before any answer goes out, so a client that has its reply will find its
        // request in Requests.
        m_requests.push_back(request);
        // "/a?x=1" is looked up as "/a". The reply is copied, so the lock is not held during the
        // slow sending.
        auto const found = m_routes.find(request.target.substr(0, request.target.find('?')));
        if (found != m_routes.end())
            reply = found->second;
    }
    if (reply.hang)
        return Hold(std::move(connection));
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    for (auto const& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    // Without a length, the client can take the body's end only from the connection closing.
    if (!reply.endless)
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // Not earlier, since reading the request relies on blocking calls with a timeout.
    connection->StartWriting();
    if (!Send(*connection, out.data(), out.size()))
        return;

    const std::string endless(reply.paceBytes ? reply.paceBytes : 64 * 1024, 'x');
    std::string const& body = reply.endless ? endless : reply.body;
    const std::size_t total = reply.endless ? kEndlessBytes : body.size();
    const std::size_t step = reply.paceBytes ? reply.paceBytes : std::max<std::size_t>(body.size(), 1);
    for (std::size_t sent = 0; sent < total; sent += step) {
        if (sent > 0 && !Pause(reply.paceMs))
            return;
        // A body of 5 bytes with paceBytes 2 goes out as 2, 2 and 1, with a pause before the
        // second and the third. Unpaced, the first step covers the whole body.
        const std::size_t n = std::min(step, total - sent);
        // An endless reply sends the same block each time, as an offset of sent would soon run
        // past it; unpaced, that is 4096 blocks of 64 KiB.
        if (!Send(*connection, reply.endless ? body.data() : body.data() + sent, n))
            return;
    }
    if (reply.endless)
        return Hold(std::move(connection));
    connection->Finish();
}

int RefusingPort()
{
    int port = 0;
    const int fd = BindLoopback(port);
    // Bound but never listening: the kernel refuses connections to it, and the
    // port stays ours while the process runs, so nothing else can take it.
    static std::vector<int> kept;
    // Guards the list when several threads ask for ports at once.
    static std::mutex keptMutex;
    std::lock_guard<std::mutex> lock(keptMutex);
    kept.push_back(fd);
    return port;
}

}  // namespace testsupport
