#pragma once

// Local stream sockets (Unix domain) at a path in a private folder: the
// single-instance guard talks over one, and named pipes are built on them.
// Every socket is close-on-exec. Peers of another user are turned away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace platform {

// Listens at `path`; the socket file gets mode 0600. A path where another
// listener answers gives EADDRINUSE; a socket file nobody listens on any more
// is replaced; any other kind of file is left alone (EEXIST). A path too long
// for a socket address gives ENAMETOOLONG. The listener does not block.
UniqueFd ListenLocalSocket(const std::string& path, int* error);

// Connects to the listener at `path`; -1 with `error` when none answers.
UniqueFd ConnectLocalSocket(const std::string& path, int* error);

// True when the socket's peer runs as this process's user.
bool PeerIsSameUser(int fd);

// Sends the text and a line feed; false when the peer has gone.
bool SendLine(int fd, const std::string& line);
// Reads one line (without its line feed) of at most `maxBytes` bytes, waiting
// at most `timeoutMs` in all; false on time-out, end of stream or a longer line.
bool ReceiveLine(int fd, std::string& line, std::uint32_t timeoutMs, size_t maxBytes = 4096);

// Serves one-line requests on a listening socket from a thread of its own:
// each client sends one line and gets the handler's answer as one line. The
// handler runs on a thread of the client's own, so a handler that waits
// holds no other client. A handler that takes long may send lines
// before its answer (`interim`: false once the client has gone), so that
// the client sees it is still at work.
class LocalLineServer {
public:
    using Handler = std::function<std::string(const std::string& request)>;
    using Interim = std::function<bool(const std::string& line)>;
    using InterimHandler =
        std::function<std::string(const std::string& request, const Interim& interim)>;

    // Takes the listener; empty when the thread cannot start. A request
    // longer than `maxRequestBytes` is dropped unanswered.
    static std::unique_ptr<LocalLineServer> Start(UniqueFd listener, Handler handler,
                                                  size_t maxRequestBytes = 4096);
    static std::unique_ptr<LocalLineServer> Start(UniqueFd listener, InterimHandler handler,
                                                  size_t maxRequestBytes = 4096);
    // Stops serving and waits for the threads (a handler still at work
    // included).
    ~LocalLineServer();
    LocalLineServer(const LocalLineServer&) = delete;
    LocalLineServer& operator=(const LocalLineServer&) = delete;

private:
    struct Passkey {};

public:
    LocalLineServer(Passkey, UniqueFd listener, UniqueFd wakeRead, UniqueFd wakeWrite,
                    InterimHandler handler, size_t maxRequestBytes);

private:
    void Serve();
    void Answer(int client);

    struct Client {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    UniqueFd m_listener;
    UniqueFd m_wakeRead;
    UniqueFd m_wakeWrite;
    InterimHandler m_handler;
    size_t m_maxRequestBytes;
    std::atomic<bool> m_stop{false};
    std::list<Client> m_clients;  // the serving thread's alone
    std::thread m_thread;
};

}  // namespace platform
