#include "tests/support/silent_share.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace fhtest {

SilentShare::SilentShare(std::filesystem::path mountPoint) : m_mountPoint(std::move(mountPoint)) {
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
        const std::lock_guard lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
    }
}

}  // namespace fhtest
