/*
 * Serves a named pipe's ends over a local stream socket. PipeServer owns the listening socket and
 * at most one accepted client, and every read, write and wait takes the same mutex. Reads and
 * writes first call Connected, which drops a client that has hung up and accepts the next waiting
 * one from the same user. A client whose send or recv fails for good is dropped, so a later call
 * can take another. The server records the identity of its socket file so that its destruction
 * removes only a file it still owns.
 */
#include "platform/named_pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/local_socket.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

class PipeServer final : public HandleObject {
public:
    PipeServer(std::string path, UniqueFd listener)
        : m_path(std::move(path)), m_listener(std::move(listener)) {
        // Records the device and inode of the socket file just bound, for the destructor's
        // comparison.
        struct stat info {};
        if (::stat(m_path.c_str(), &info) == 0) {
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
    }

    ~PipeServer() override {
        // Leave a socket file alone that a newer server has put there.
        struct stat info {};
        // lstat looks at the path itself, so a link placed there is compared rather than its
        // target.
        if (::lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device &&
            info.st_ino == m_inode) {
            ::unlink(m_path.c_str());
        }
    }

    bool WaitSignalled(DWORD milliseconds) override {
        std::lock_guard lock(m_mutex);
        // With no client, the listener is polled; it becomes readable when a connection is waiting
        // to be accepted.
        const int fd = m_client.Valid() ? m_client.Get() : m_listener.Get();
        return PollReadable(fd, milliseconds);
    }

    bool Write(const void* bytes, size_t count, size_t* written) override {
        std::lock_guard lock(m_mutex);
        if (written != nullptr) {
            *written = 0;
        }
        if (!Connected()) {
            return false;
        }
        size_t done = 0;
        const auto* data = static_cast<const char*>(bytes);
        while (done < count) {
            // MSG_NOSIGNAL turns a vanished reader into an error instead of SIGPIPE. MSG_DONTWAIT
            // makes a full buffer end the loop with EAGAIN, which keeps the client but reports a
            // short count, so the call returns false.
            const ssize_t n =
                ::send(m_client.Get(), data + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno != EAGAIN) {
                    m_client.Reset();  // the client has gone
                }
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (written != nullptr) {
            *written = done;
        }
        return done == count;
    }

    bool Read(void* bytes, size_t count, size_t* read) override {
        std::lock_guard lock(m_mutex);
        if (read != nullptr) {
            *read = 0;
        }
        if (!Connected()) {
            return false;
        }
        ssize_t n;
        do {
            n = ::recv(m_client.Get(), bytes, count, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        // Zero is the client's orderly close; like any error other than EAGAIN, it drops the
        // client. EAGAIN means no data yet and returns false with the client kept.
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            m_client.Reset();
            return false;
        }
        if (n < 0) {
            return false;
        }
        if (read != nullptr) {
            *read = static_cast<size_t>(n);
        }
        // True may come with fewer bytes than asked for, since recv returns only what is queued.
        return true;
    }

private:
    // A connected client, taking a waiting one when there is none. A client
    // that has hung up is let go first.
    bool Connected() {
        if (m_client.Valid() && HungUp(m_client.Get())) {
            m_client.Reset();
        }
        while (!m_client.Valid()) {
            UniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid()) {
                return false;
            }
            // A connection that is already gone (another server probing whether
            // this one answers) must not take the next line.
            if (PeerIsSameUser(client.Get()) && !HungUp(client.Get())) {
                // A connection that fails either check goes out of scope and is closed, and the
                // loop accepts the next one.
                m_client = std::move(client);
            }
        }
        return true;
    }

    static bool HungUp(int fd) {
        pollfd entry{fd, POLLIN, 0};
        // A zero timeout makes this a check that never blocks.
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
    }

    const std::string m_path;
    UniqueFd m_listener;
    std::mutex m_mutex;
    UniqueFd m_client;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace

HANDLE CreateNamedPipeServer(const std::string& path, bool firstInstance, int* error) {
    int failure = 0;
    UniqueFd listener = ListenLocalSocket(path, &failure);
    // The path is unlinked and bound once more only when it is in use and this is not the first
    // instance. The error reported comes from the last attempt.
    if (!listener.Valid() && failure == EADDRINUSE && !firstInstance) {
        ::unlink(path.c_str());
        listener = ListenLocalSocket(path, &failure);
    }
    if (error != nullptr) {
        *error = failure;
    }
    if (!listener.Valid()) {
        return INVALID_HANDLE_VALUE;
    }
    return RegisterHandle(std::make_shared<PipeServer>(path, std::move(listener)));
}

HANDLE ConnectNamedPipeClient(const std::string& path, int* error) {
    UniqueFd fd = ConnectLocalSocket(path, error);
    if (!fd.Valid()) {
        return INVALID_HANDLE_VALUE;
    }
    // Release hands the descriptor to the handle table, so the UniqueFd does not close it.
    return AdoptFileDescriptor(fd.Release());
}

}  // namespace platform
