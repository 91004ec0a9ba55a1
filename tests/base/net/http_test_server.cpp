#include "http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

// Declared here for posix_spawnp, which MakeSelfSignedCert hands the test process's environment.
extern char** environ;

namespace fhtest {

namespace {

// Requests of these tests go to 127.0.0.1 only, never through a proxy.
const bool kNoProxy = [] {
    // Runs once at static initialization, so every client made later in this process connects
    // straight to the loopback server instead of through a proxy named in these variables.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    // Both spellings are set because programs differ in which case they read.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // A peer that closes early must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Equal when the lengths match and every byte matches after tolower; the cast to unsigned char
// keeps tolower defined for bytes above 127, such as those in UTF-8 text.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives only the reason phrase of the status line; any unlisted code, e.g. 418, goes out as "418
// Status".
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Lets unique_ptr free the SSL context with SSL_CTX_free when Impl is destroyed.
struct SslCtxDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    // Ends TLS and frees the SSL object only; the socket itself is closed by Serve after it leaves
    // the connection set.
    ~Connection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bytes read, 0 at the end or on an error.
    size_t Read(char* buffer, size_t size) {
        if (ssl_) {
            // A peer close, a TLS alert and a socket error all read as 0, so callers treat every
            // failure as the end of the stream.
            const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        const ssize_t n = recv(fd_, buffer, size, 0);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    // Loops because send and SSL_write may take fewer bytes than offered; the first failed write
    // returns false and leaves the rest unsent.
    bool Write(std::string_view data) {
        while (!data.empty()) {
            size_t written = 0;
            if (ssl_) {
                const int n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
                if (n <= 0) return false;
                written = static_cast<size_t>(n);
            } else {
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on the plain path; the TLS
                // path relies on SIGPIPE being ignored at startup.
                const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
                if (n <= 0) return false;
                written = static_cast<size_t>(n);
            }
            data.remove_prefix(written);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

}  // namespace

// State shared by the accept thread, the connection threads and the destructor. The mutex guards
// the request log, the open-socket set and the thread list; stopping is atomic so loops can poll
// it without taking the lock.
struct LoopbackHttpServer::Impl {
    int listenFd = -1;
    std::unique_ptr<SSL_CTX, SslCtxDeleter> ssl;
    HttpHandler handler;
    mutable std::mutex mutex;  // requests, connections, threads
    std::vector<HttpRequest> requests;
    // Open client sockets, kept so the destructor can shut them down and wake threads blocked in a
    // read.
    std::set<int> connections;
    std::vector<std::thread> threads;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::condition_variable stopCv;  // ends scripted delays at shutdown

    // Waits the time unless the server stops first; false when stopping.
    bool Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns true when stopping became true, so the result is
        // negated: true means the whole time passed.
        return !stopCv.wait_for(lock, time, [this] { return stopping.load(); });
    }
};

// A linear scan: with a repeated header the first occurrence wins, and a missing header gives an
// empty string, the same as an empty value.
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualNoCase(key, name)) return value;
    }
    return {};
}

// Counts every occurrence, so two Host lines give 2.
int HttpRequest::HeaderCount(std::string_view name) const {
    return static_cast<int>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& h) { return EqualNoCase(h.first, name); }));
}

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler) {
    Start(std::move(handler), nullptr);
}

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler, const TlsFiles& tls) {
    Start(std::move(handler), &tls);
}

// Called once, by either constructor. Any setup failure returns before the accept thread starts,
// leaving port_ at 0, so Url names port 0 and the test's requests fail.
void LoopbackHttpServer::Start(HttpHandler handler, const TlsFiles* tls) {
    impl_ = std::make_unique<Impl>();
    impl_->handler = std::move(handler);
    if (tls) {
        tls_ = true;
        // The context is built once and shared by all connections; the certificate chain and the
        // PEM key must both load.
        impl_->ssl.reset(SSL_CTX_new(TLS_server_method()));
        if (!impl_->ssl ||
            SSL_CTX_use_certificate_chain_file(impl_->ssl.get(), tls->certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(impl_->ssl.get(), tls->keyFile.c_str(), SSL_FILETYPE_PEM) !=
                1) {
            impl_->ssl.reset();
            return;  // Port() stays 0: the test fails on its own
        }
    }
    impl_->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port; getsockname then reads back the one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (impl_->listenFd < 0 ||
        bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(impl_->listenFd, 16) != 0 ||
        getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread captures this, so the destructor joins it before impl_ goes away.
    impl_->acceptThread = std::thread([this] { AcceptLoop(); });
}

// Order matters: stopping is set and client sockets are shut down under the lock, so AcceptLoop
// cannot register a socket the destructor never sees. Then paused replies are woken, accept is
// unblocked by shutting the listener, and the accept thread is joined so the thread list stops
// growing before it is taken.
LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        for (int fd : impl_->connections) shutdown(fd, SHUT_RDWR);
    }
    impl_->stopCv.notify_all();
    if (impl_->listenFd >= 0) shutdown(impl_->listenFd, SHUT_RDWR);
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    // Taken under the lock and joined without it, because each Serve locks the mutex before it
    // returns; joining while holding the lock would deadlock.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        threads.swap(impl_->threads);
    }
    for (std::thread& t : threads) t.join();
    // The listener is closed only after every thread is joined, so no accept call can run on a
    // closed or reused descriptor.
    if (impl_->listenFd >= 0) close(impl_->listenFd);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

// Returns a copy, so callers can look at it while connection threads keep appending.
std::vector<HttpRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

std::vector<HttpRequest> LoopbackHttpServer::RequestsOf(std::string_view method) const {
    std::vector<HttpRequest> list;
    // Iterates over the temporary copy, so moving elements out of it leaves the server's log
    // untouched.
    for (HttpRequest& r : Requests()) {
        if (r.method == method) list.push_back(std::move(r));
    }
    return list;
}

// EINTR and ECONNABORTED are retried. Any other accept error ends the loop, including the one
// caused by the destructor shutting the listener.
void LoopbackHttpServer::AcceptLoop() {
    while (!impl_->stopping) {
        const int fd = accept4(impl_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (impl_->stopping || (errno != EINTR && errno != ECONNABORTED)) return;
            continue;
        }
        // stopping is checked again under the lock: the destructor may have set it and shut down
        // the known sockets between accept and here, and a socket registered now would never be
        // shut down.
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) {
            close(fd);
            return;
        }
        impl_->connections.insert(fd);
        impl_->threads.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    SSL* ssl = nullptr;
    // The TLS handshake runs on the connection thread, so a slow or refusing client blocks only
    // its own thread.
    if (impl_->ssl) {
        ssl = SSL_new(impl_->ssl.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // The client refused our certificate, which is what some tests
            // want to see.
            SSL_free(ssl);
            // Empties this thread's OpenSSL error queue, so the failed handshake's errors do not
            // surface in a later OpenSSL call on this thread.
            ERR_clear_error();
            ssl = nullptr;
            std::lock_guard lock(impl_->mutex);
            impl_->connections.erase(fd);
            close(fd);
            return;
        }
    }
    {
        // Scoped so that Connection's destructor sends the TLS shutdown before the socket is
        // closed below.
        Connection connection(fd, ssl);
        std::string buffer;
        char chunk[16384];
        bool open = true;
        // One request per pass; bytes that arrive past one request's body stay in buffer for the
        // next pass.
        while (open && !impl_->stopping) {
            size_t headEnd;
            // Reads until a blank line ends the head; a peer close before that ends the connection
            // and drops any partial request.
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                const size_t n = connection.Read(chunk, sizeof(chunk));
                if (n == 0) {
                    open = false;
                    break;
                }
                buffer.append(chunk, n);
            }
            if (!open) break;
            HttpRequest request;
            // head keeps the CRLF of the last header line but not the blank line, while the erase
            // drops all four bytes; with headEnd 30 the body starts at byte 34.
            request.head = buffer.substr(0, headEnd + 2);
            buffer.erase(0, headEnd + 4);
            std::istringstream lines(request.head);
            std::string line;
            std::getline(lines, line);
            std::istringstream first(line);
            // The request line is split at whitespace; its version part is not read.
            first >> request.method >> request.target;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const size_t colon = line.find(':');
                // Lines without a colon are skipped; values lose leading spaces only and keep
                // trailing ones.
                if (colon == std::string::npos) continue;
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
            // Answered before the body is read, because a client that sends this header waits for
            // the interim reply before sending its body.
            if (EqualNoCase(request.Header("Expect"), "100-continue")) {
                connection.Write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            const std::string lengthText = request.Header("Content-Length");
            // A missing Content-Length means no body; a chunked request body is not decoded here.
            const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
            while (buffer.size() < length) {
                const size_t n = connection.Read(chunk, sizeof(chunk));
                // If the peer closes early, the request is kept with the short body it did send.
                if (n == 0) break;
                buffer.append(chunk, n);
            }
            request.body = buffer.substr(0, std::min(length, buffer.size()));
            buffer.erase(0, request.body.size());
            HttpReply reply;
            {
                std::lock_guard lock(impl_->mutex);
                // Recorded before the handler runs, so a test sees the request even when the reply
                // is delayed or never sent.
                impl_->requests.push_back(request);
            }
            reply = impl_->handler ? impl_->handler(request) : HttpReply{404};
            // A delay cut short by shutdown closes the connection without sending anything.
            if (reply.delay.count() > 0 && !impl_->Pause(reply.delay)) break;

            std::string head =
                "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
            // Truncated when the announced length exceeds the real body, e.g. 100 announced and 40
            // bytes sent; the connection is then closed so the client sees a short body instead of
            // waiting for more.
            const bool truncated =
                reply.announcedLength && *reply.announcedLength > reply.body.size();
            // One framing per reply: chunked replaces Content-Length, untilClose sends neither,
            // and otherwise the announced length or the body size is sent.
            if (reply.chunked) {
                head += "Transfer-Encoding: chunked\r\n";
            } else if (!reply.untilClose) {
                head += "Content-Length: " +
                        std::to_string(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
            }
            const bool closeAfter = reply.close || reply.untilClose || truncated;
            if (closeAfter) head += "Connection: close\r\n";
            head += "\r\n";
            if (!connection.Write(head)) break;
            // A HEAD reply gets the same head with no body, as HTTP requires.
            if (request.method != "HEAD") {
                // The default piece is 8192 bytes; with pieceBytes 3 a 10-byte body goes out as 3,
                // 3, 3 and 1 bytes, each followed by piecePause when it is set.
                const size_t piece = reply.pieceBytes > 0 ? reply.pieceBytes : 8192;
                for (size_t at = 0; at < reply.body.size() && open; at += piece) {
                    const std::string_view part = std::string_view(reply.body).substr(at, piece);
                    if (reply.chunked) {
                        std::ostringstream size;
                        // Each chunk is its size in hex, CRLF, the data and CRLF, so a 26-byte
                        // part starts with "1a"; the closing zero-size chunk is written after the
                        // loop.
                        size << std::hex << part.size() << "\r\n";
                        open = connection.Write(size.str()) && connection.Write(part) &&
                               connection.Write("\r\n");
                    } else {
                        open = connection.Write(part);
                    }
                    if (open && reply.piecePause.count() > 0) open = impl_->Pause(reply.piecePause);
                }
                if (open && reply.chunked) open = connection.Write("0\r\n\r\n");
            }
            // Breaking out ends the connection; otherwise the loop waits for the next request on
            // the same socket.
            if (closeAfter) break;
        }
    }
    // Removed from the set under the lock before it is closed, so the destructor never shuts down
    // a descriptor number already reused by another socket.
    std::lock_guard lock(impl_->mutex);
    impl_->connections.erase(fd);
    close(fd);
}

// Status stays at the HttpReply default of 200 unless a range is honoured; Accept-Ranges tells the
// client whether ranges are worth asking for.
HttpReply ServeContent(const HttpRequest& request, const std::string& content, bool ranges) {
    HttpReply reply;
    reply.headers.emplace_back("Accept-Ranges", ranges ? "bytes" : "none");
    const std::string range = request.Header("Range");
    if (ranges && range.rfind("bytes=", 0) == 0) {
        const uint64_t from = std::stoull(range.substr(6));
        if (from >= content.size()) {
            reply.status = 416;
            reply.headers.emplace_back("Content-Range",
                                       "bytes */" + std::to_string(content.size()));
            return reply;
        }
        reply.status = 206;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(content.size() - 1) + "/" +
                                                        std::to_string(content.size()));
        reply.body = content.substr(from);
        return reply;
    }
    reply.body = content;
    return reply;
}

// Binds port 0 without listening, reads the assigned port and closes the socket, so nothing
// listens there unless another process takes the port. Returns 0 if any step fails.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) close(fd);
    return port;
}

bool MakeSelfSignedCert(const std::string& folder, const std::string& subjectAltName,
                        TlsFiles& files, std::string& error) {
    files.certFile = folder + "/cert.pem";
    files.keyFile = folder + "/key.pem";
    const std::string san = "subjectAltName=" + subjectAltName;
    std::vector<std::string> args = {"openssl",
                                     "req",
                                     "-x509",
                                     "-newkey",
                                     "ec",
                                     "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1",
                                     "-nodes",
                                     "-days",
                                     "1",
                                     "-subj",
                                     "/CN=fh-test",
                                     "-addext",
                                     san,
                                     "-keyout",
                                     files.keyFile,
                                     "-out",
                                     files.certFile};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive until the spawn call returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = std::string("cannot run openssl: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    // Succeeds only on a normal exit with status 0; death by a signal or a non-zero status counts
    // as failure.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "openssl req failed";
        return false;
    }
    return true;
}

std::string BinaryContent(size_t size) {
    std::string content(size, '\0');
    // Byte i is i mod 256, so byte 257 is 1 and every full 256-byte block holds each value once,
    // zero included.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i % 256);
    return content;
}

}  // namespace fhtest
