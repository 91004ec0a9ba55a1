/*
 * Provides Unix-domain stream sockets at a filesystem path and a one-line request server built on
 * them. ListenLocalSocket removes a leftover socket file only after a probe connect fails, then
 * binds, restricts the file, and listens without blocking. LocalLineServer::Start runs one serving
 * thread that polls the listener together with a wake pipe and gives each accepted client a thread
 * of its own. Each client thread checks the peer's user, reads one line, and sends the handler's
 * answer. The destructor sets the stop flag, writes to the wake pipe, and joins the serving
 * thread, which joins every client thread first.
 */
#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// How long one client may take to send its request.
constexpr std::uint32_t kRequestTimeoutMs = 2000;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null, so a path as long as sun_path is refused, and
    // so is an empty one.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetError(int* error, int value) {
    if (error != nullptr) {
        *error = value;
    }
}

UniqueFd NewSocket() {
    return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// Retries on EINTR and returns 0 or the errno, so callers can pass the result straight into
// `error`.
int ConnectTo(int fd, const sockaddr_un& address) {
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

}  // namespace

UniqueFd ListenLocalSocket(const std::string& path, int* error) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        SetError(error, ENAMETOOLONG);
        return {};
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at the path counts as a non-socket and is
    // left alone.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            SetError(error, EEXIST);
            return {};
        }
        UniqueFd probe = NewSocket();
        // If the probe connects, a live listener owns the path, and it is not taken over.
        if (probe.Valid() && ConnectTo(probe.Get(), address) == 0) {
            SetError(error, EADDRINUSE);
            return {};
        }
        ::unlink(path.c_str());  // left behind by a listener that has gone
    }
    UniqueFd fd = NewSocket();
    if (!fd.Valid()) {
        SetError(error, errno);
        return {};
    }
    // chmod must follow bind, since the socket file exists only once bound. The short-circuit
    // reports the errno of the first step that fails, and listen queues up to 8 connections.
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), 8) != 0) {
        const int failure = errno;
        SetError(error, failure == EADDRINUSE ? EADDRINUSE : failure);
        return {};
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
    SetError(error, 0);
    return fd;
}

UniqueFd ConnectLocalSocket(const std::string& path, int* error) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        SetError(error, ENAMETOOLONG);
        return {};
    }
    UniqueFd fd = NewSocket();
    if (!fd.Valid()) {
        SetError(error, errno);
        return {};
    }
    const int result = ConnectTo(fd.Get(), address);
    SetError(error, result);
    if (result != 0) {
        return {};
    }
    return fd;
}

// SO_PEERCRED gives the connecting process's credentials. If getsockopt fails, the peer counts as
// another user.
bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

bool SendLine(int fd, const std::string& line) {
    const std::string bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a gone peer give an error instead of SIGPIPE. A partial send loops
        // for the rest.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveLine(int fd, std::string& line, std::uint32_t timeoutMs, size_t maxBytes) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole line, not each byte.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    while (true) {
        // Rounding up means 0.4 ms left waits 1 ms. When 0.4 ms is already past, the result is 0,
        // which makes one last poll that does not wait.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        // poll takes an int, while a 32-bit unsigned time-out can exceed INT_MAX.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char c = 0;
        // Taking one byte at a time leaves every byte after the line feed in the socket.
        // MSG_DONTWAIT is used because poll has already reported data, and EAGAIN returns to poll.
        const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        // The check comes before the append. With maxBytes 4096, 4096 bytes are kept, and a 4097th
        // byte that is not a line feed fails.
        if (line.size() >= maxBytes) {
            return false;
        }
        line.push_back(c);
    }
}

std::unique_ptr<LocalLineServer> LocalLineServer::Start(UniqueFd listener, Handler handler,
                                                        size_t maxRequestBytes) {
    // The plain handler is wrapped to ignore `interim`. An empty handler stays empty, and Answer
    // then sends an empty line.
    InterimHandler answer;
    if (handler) {
        answer = [handler = std::move(handler)](const std::string& request, const Interim&) {
            return handler(request);
        };
    }
    return Start(std::move(listener), std::move(answer), maxRequestBytes);
}

std::unique_ptr<LocalLineServer> LocalLineServer::Start(UniqueFd listener, InterimHandler handler,
                                                        size_t maxRequestBytes) {
    int wake[2];
    // The wake pipe lets the destructor break into the serving thread's poll, which otherwise
    // waits forever.
    if (!listener.Valid() || ::pipe2(wake, O_CLOEXEC) != 0) {
        return nullptr;
    }
    auto server =
        std::make_unique<LocalLineServer>(Passkey{}, std::move(listener), UniqueFd(wake[0]),
                                          UniqueFd(wake[1]), std::move(handler), maxRequestBytes);
    // The thread starts only once the object is fully built. The raw pointer stays valid because
    // the destructor joins this thread before the members go.
    server->m_thread = std::thread([raw = server.get()] { raw->Serve(); });
    return server;
}

LocalLineServer::LocalLineServer(Passkey, UniqueFd listener, UniqueFd wakeRead, UniqueFd wakeWrite,
                                 InterimHandler handler, size_t maxRequestBytes)
    : m_listener(std::move(listener)),
      m_wakeRead(std::move(wakeRead)),
      m_wakeWrite(std::move(wakeWrite)),
      m_handler(std::move(handler)),
      m_maxRequestBytes(maxRequestBytes) {}

LocalLineServer::~LocalLineServer() {
    // The flag is set before the wake byte, so Serve sees it however it wakes.
    m_stop = true;
    const char byte = 1;
    while (::write(m_wakeWrite.Get(), &byte, 1) < 0 && errno == EINTR) {
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LocalLineServer::Serve() {
    while (!m_stop) {
        pollfd entries[2] = {{m_listener.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A wake byte or the stop flag ends the loop before any pending connection is accepted.
        if (m_stop || (entries[1].revents & POLLIN) != 0) {
            break;
        }
        UniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) {
            continue;
        }
        // Finished client threads are joined and dropped only when a new client arrives. std::list
        // keeps the other entries in place, so the references that running threads hold stay
        // valid.
        m_clients.remove_if([](Client& done) {
            if (!done.ended.load()) return false;
            done.thread.join();
            return true;
        });
        Client& entry = m_clients.emplace_back();
        // The client descriptor lives in the lambda, so it stays open until Answer returns.
        // `ended` is set last, so a later join does not wait long.
        entry.thread = std::thread([this, &entry, fd = std::move(client)] {
            Answer(fd.Get());
            entry.ended = true;
        });
    }
    // Waits for every client thread, including handlers still at work, before the server's members
    // go.
    for (Client& entry : m_clients) {
        entry.thread.join();
    }
    m_clients.clear();
}

void LocalLineServer::Answer(int client) {
    // A peer of another user is dropped without an answer.
    if (!PeerIsSameUser(client)) {
        return;
    }
    std::string request;
    if (ReceiveLine(client, request, kRequestTimeoutMs, m_maxRequestBytes)) {
        // Interim lines go straight to the same client, and return false once a send fails.
        const Interim interim = [client](const std::string& line) {
            return SendLine(client, line);
        };
        // The final answer follows any interim lines as the last line this client gets.
        SendLine(client, m_handler ? m_handler(request, interim) : std::string());
    }
}

}  // namespace platform
