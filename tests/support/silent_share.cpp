#include "tests/support/silent_share.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fhtest {

namespace {

// The process of the thread `tid` and that process's parent, from
// /proc/TID/status; nothing once it has gone.
bool ProcessAndParent(pid_t tid, pid_t& process, pid_t& parent) {
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    process = 0;
    parent = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Tgid:", 0) == 0) process = std::stoi(line.substr(5));
        if (line.rfind("PPid:", 0) == 0) parent = std::stoi(line.substr(5));
    }
    return process > 0;
}

// Whether the thread that made a request (the header's pid: a thread id, 0
// for the kernel's own) belongs to this process or one it started.
bool UnderTest(pid_t tid) {
    const pid_t self = ::getpid();
    pid_t process = 0;
    pid_t parent = 0;
    // A chain longer than this is no test's.
    for (int depth = 0; depth < 64 && tid > 1; ++depth) {
        if (!ProcessAndParent(tid, process, parent)) return false;
        if (process == self) return true;
        tid = parent;
    }
    return false;
}

}  // namespace

SilentShare::SilentShare(std::filesystem::path mountPoint, Answer answer)
    : m_mountPoint(std::move(mountPoint)), m_answer(answer) {
    m_device = platform::UniqueFd(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    if (!m_device.Valid()) {
        m_whyNot = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        return;
    }
    const std::string options = "fd=" + std::to_string(m_device.Get()) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("silent", m_mountPoint.c_str(), "fuse.silent", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        m_whyNot = std::string("a FUSE file system cannot be mounted: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
    m_server = std::thread([this] { Serve(); });
}

SilentShare::~SilentShare() {
    Release();
}

bool SilentShare::WaitForHeldRequest(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_held > 0; });
}

void SilentShare::Release() {
    if (!m_mounted) return;
    m_mounted = false;
    // A forced unmount aborts the connection first, busy or not: the held
    // requests fail and reading the device ends.
    if (::umount2(m_mountPoint.c_str(), MNT_FORCE) != 0) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    m_server.join();
}

void SilentShare::Serve() {
    // The kernel refuses reads into less than a request's largest size.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    while (true) {
        const ssize_t size = ::read(m_device.Get(), buffer.data(), buffer.size());
        if (size < 0 && errno == EINTR) continue;
        if (size < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // aborted
        fuse_in_header header{};
        std::memcpy(&header, buffer.data(), sizeof header);
        if (header.opcode == FUSE_INIT) {
            fuse_init_in in{};
            std::memcpy(&in, buffer.data() + sizeof header,
                        std::min(sizeof in, static_cast<size_t>(size) - sizeof header));
            struct {
                fuse_out_header header;
                fuse_init_out init;
            } reply{};
            reply.header.len = sizeof reply;
            reply.header.unique = header.unique;
            reply.init.major = FUSE_KERNEL_VERSION;
            reply.init.minor = FUSE_KERNEL_MINOR_VERSION;
            reply.init.max_readahead = in.max_readahead;
            reply.init.max_write = 4096;
            reply.init.max_background = 16;
            reply.init.congestion_threshold = 12;
            if (::write(m_device.Get(), &reply, sizeof reply) != sizeof reply) return;
            continue;
        }
        // These take no answer anyway.
        if (header.opcode == FUSE_FORGET || header.opcode == FUSE_BATCH_FORGET ||
            header.opcode == FUSE_INTERRUPT) {
            continue;
        }
        if (m_answer == Answer::Error || !UnderTest(static_cast<pid_t>(header.pid))) {
            // EIO, never ENOSYS: the kernel would stop sending that kind of
            // request to anybody.
            fuse_out_header reply{};
            reply.len = sizeof reply;
            reply.error = -EIO;
            reply.unique = header.unique;
            if (::write(m_device.Get(), &reply, sizeof reply) != sizeof reply) return;
            continue;
        }
        const std::lock_guard lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
    }
}

}  // namespace fhtest
