#pragma once

// A small HTTP/1.1 server for tests, in the test process: it listens on
// 127.0.0.1 on a port the system picks, optionally speaks TLS with a
// certificate made at test time, records every request, and answers with what
// the test's handler scripts (status, headers, body, delays, chunked bodies,
// truncated bodies).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fhtest {

struct HttpRequest {
    std::string method;
    std::string target;  // as written in the request line
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string head;  // request line and header lines as received

    // The first value of the header (name compared without case); empty when
    // it is missing.
    std::string Header(std::string_view name) const;
    // How often the header was sent.
    int HeaderCount(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body in chunked transfer encoding (no Content-Length).
    bool chunked = false;
    // No Content-Length: the body ends when the connection is closed.
    bool untilClose = false;
    // The Content-Length announced when it is not the body's size; a longer
    // one makes a truncated reply (the connection is closed after the body).
    std::optional<uint64_t> announcedLength;
    // Wait before anything is sent.
    std::chrono::milliseconds delay{0};
    // Send the body in pieces of this many bytes with a pause after each.
    size_t pieceBytes = 0;
    std::chrono::milliseconds piecePause{0};
    // Close the connection after this reply.
    bool close = false;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

struct TlsFiles {
    std::string certFile;
    std::string keyFile;
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(HttpHandler handler);
    LoopbackHttpServer(HttpHandler handler, const TlsFiles& tls);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string Url(std::string_view path) const;
    std::vector<HttpRequest> Requests() const;
    size_t RequestCount() const;
    // Requests of this method, in order.
    std::vector<HttpRequest> RequestsOf(std::string_view method) const;

private:
    struct Impl;
    void Start(HttpHandler handler, const TlsFiles* tls);
    void AcceptLoop();
    void Serve(int fd);

    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    bool tls_ = false;
};

// A reply serving `content` for GET and HEAD: "Range: bytes=N-" gives 206
// with the rest (416 beyond the end) when `ranges` is set; otherwise 200 with
// everything.
HttpReply ServeContent(const HttpRequest& request, const std::string& content, bool ranges = true);

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

// A throwaway self-signed certificate (EC P-256, valid one day) for the given
// subjectAltName, made with the openssl command in `folder`. False with the
// reason when the command fails.
bool MakeSelfSignedCert(const std::string& folder, const std::string& subjectAltName,
                        TlsFiles& files, std::string& error);

// Bytes 0..255 repeated to the size: binary content with zero bytes in it.
std::string BinaryContent(size_t size);

}  // namespace fhtest
