/*
 * Turns a SIGSEGV or SIGBUS met while an X server has hung up on the process into one line on
 * standard error and _exit(1). The constructor prepares the line and the count of descriptors to
 * scan, then installs the handler, so the handler itself only calls getpeername, poll, write,
 * sigaction and raise. Any other fault goes back to the previous action. The destructor reinstalls
 * the saved actions.
 */
#include "kit/qt/display_fault.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

namespace kit::qt {

namespace {

// Index i here matches g_previous[i].
constexpr int kFaults[] = {SIGSEGV, SIGBUS};
// Where a local X server listens, as a path or an abstract name.
constexpr char kLocalSocketFolder[] = "/.X11-unix/X";
// The TCP ports of displays 0 to 99.
constexpr int kFirstXPort = 6000;
constexpr int kLastXPort = 6099;

// Read by the handler; set while a guard lives.
std::string g_line;
// Pointer and size of g_line taken once in the constructor, so the handler never calls into
// std::string.
const char* g_lineText = nullptr;
size_t g_lineSize = 0;
// Descriptors 0 up to this value are scanned; it stays 1024 when the limit is unlimited or cannot
// be read.
int g_fdLimit = 1024;
struct sigaction g_previous[std::size(kFaults)];
bool g_guarding = false;

// A plain byte scan with no allocation, usable from the handler; an abstract socket name starts
// with a NUL byte, which a C string search would stop at.
bool Contains(const char* text, size_t size, const char* part) {
    const size_t partSize = std::strlen(part);
    for (size_t at = 0; at + partSize <= size; ++at) {
        if (std::memcmp(text + at, part, partSize) == 0) return true;
    }
    return false;
}

bool IsXServerPeer(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
    if (peer.ss_family == AF_UNIX) {
        const auto& local = reinterpret_cast<const sockaddr_un&>(peer);
        const size_t offset = offsetof(sockaddr_un, sun_path);
        // A socket without a path reports only its family.
        if (size <= offset) return false;
        return Contains(local.sun_path, size - offset, kLocalSocketFolder);
    }
    // Other families keep port 0, which is outside the range.
    int port = 0;
    if (peer.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    } else if (peer.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    }
    return port >= kFirstXPort && port <= kLastXPort;
}

void OnFault(int signal, siginfo_t* info, void*) {
    if (XConnectionClosedByServer()) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, g_lineText, g_lineSize);
        ::_exit(1);
    }
    // The previous action takes it: a fault from an instruction comes again
    // as the handler returns, one sent by a process is sent again.
    for (size_t i = 0; i < std::size(kFaults); ++i) {
        if (kFaults[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
    }
    // A non-positive si_code marks a signal sent by a process, which would not repeat on its own;
    // a hardware fault has a positive code and repeats into the restored action.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

bool XConnectionClosedByServer() {
    for (int fd = 0; fd < g_fdLimit; ++fd) {
        if (!IsXServerPeer(fd)) continue;
        // Zero timeout: the state is only read, nothing waits and nothing is consumed.
        pollfd state{fd, POLLRDHUP, 0};
        if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            return true;
    }
    return false;
}

StartFaultGuard::StartFaultGuard(const char* program) {
    assert(!g_guarding && "one StartFaultGuard at a time");
    g_guarding = true;
    g_line = std::string(program) + ": the display went while the program started\n";
    g_lineText = g_line.c_str();
    g_lineSize = g_line.size();
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // A soft limit of 1048576 gives a scan of 65536 descriptors.
        g_fdLimit = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536));
    }
    struct sigaction action {};
    action.sa_sigaction = &OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    for (size_t i = 0; i < std::size(kFaults); ++i) {
        ::sigaction(kFaults[i], &action, &g_previous[i]);
    }
}

// The line in g_line stays, but once the handler is gone nothing reads it.
StartFaultGuard::~StartFaultGuard() {
    for (size_t i = 0; i < std::size(kFaults); ++i) {
        ::sigaction(kFaults[i], &g_previous[i], nullptr);
    }
    g_guarding = false;
}

}  // namespace kit::qt
