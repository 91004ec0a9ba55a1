/*
 * Mounts a FUSE file system directly on /dev/fuse and serves it from its own thread, to act as a
 * share that stops answering. Serve handles INIT itself and fails requests from outside this
 * process's tree with EIO. Requests from the test's processes are counted and, depending on the
 * Answer, either failed with EIO or left unanswered. With a Passthrough, requests before the
 * holdFrom-th are carried out on a backing folder by Pass and later ones are held, kept for Resume
 * under Answer::None. Release force-unmounts, which ends Serve's reads so the thread can be
 * joined.
 */
#include "tests/support/silent_share.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fhtest {

namespace {

// The process of the thread `tid` and that process's parent, from
// /proc/TID/status; nothing once it has gone.
bool ProcessAndParent(pid_t tid, pid_t& process, pid_t& parent) {
    // Tgid is the process the thread belongs to, and PPid is that process's parent. A file that
    // has gone reads no lines and leaves process at 0, so the result is false.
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
    // Walks up from the requesting thread through each process's parent, stopping at pid 1 or 0,
    // and returns true once a step lands on this process. Example: a thread of a grandchild gives
    // the grandchild, then the child, then this process.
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

// Copies a stat into FUSE's attribute form, with seconds and nanoseconds kept in separate fields.
fuse_attr AttrOf(const struct stat& info) {
    fuse_attr attr{};
    attr.ino = info.st_ino;
    attr.size = static_cast<uint64_t>(info.st_size);
    attr.blocks = static_cast<uint64_t>(info.st_blocks);
    attr.atime = static_cast<uint64_t>(info.st_atim.tv_sec);
    attr.mtime = static_cast<uint64_t>(info.st_mtim.tv_sec);
    attr.ctime = static_cast<uint64_t>(info.st_ctim.tv_sec);
    attr.atimensec = static_cast<uint32_t>(info.st_atim.tv_nsec);
    attr.mtimensec = static_cast<uint32_t>(info.st_mtim.tv_nsec);
    attr.ctimensec = static_cast<uint32_t>(info.st_ctim.tv_nsec);
    attr.mode = info.st_mode;
    attr.nlink = static_cast<uint32_t>(info.st_nlink);
    attr.uid = info.st_uid;
    attr.gid = info.st_gid;
    attr.rdev = static_cast<uint32_t>(info.st_rdev);
    attr.blksize = static_cast<uint32_t>(info.st_blksize);
    return attr;
}

// The request's name arguments after its fixed part.
std::vector<std::string> NamesIn(const char* data, size_t size) {
    // Names are NUL-terminated and packed back to back, and each step skips a name and its
    // terminator. Example: "a\0b\0" gives "a" and "b". A last name without a terminator is still
    // taken, cut at the end of the data.
    std::vector<std::string> names;
    size_t at = 0;
    while (at < size) {
        const size_t length = strnlen(data + at, size - at);
        names.emplace_back(data + at, length);
        at += length + 1;
    }
    return names;
}

// Paths are kept relative to the backing folder, with the root as "", so a child of the root is
// just its name.
std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

// Delegates the mount to the other constructor, then switches to passing under the lock, because
// the server thread may already be running by then. The root node is mapped to "" in both
// directions, so lookups start from the backing folder itself.
SilentShare::SilentShare(std::filesystem::path mountPoint, Answer answer, Passthrough passthrough)
    : SilentShare(std::move(mountPoint), answer) {
    const std::lock_guard lock(m_mutex);
    m_passing = true;
    m_backing = std::move(passthrough.backing);
    m_holdFrom = passthrough.holdFrom;
    m_nodes[FUSE_ROOT_ID] = "";
    m_nodeIds[""] = FUSE_ROOT_ID;
}

SilentShare::SilentShare(std::filesystem::path mountPoint, Answer answer)
    : m_mountPoint(std::move(mountPoint)), m_answer(answer) {
    // Opened before mounting because the mount options name this descriptor, and the kernel sends
    // the new file system's requests through it.
    m_device = platform::UniqueFd(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    if (!m_device.Valid()) {
        m_whyNot = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        return;
    }
    // rootmode is the octal file type of a folder, and user_id and group_id name the mounting user
    // and group.
    const std::string options = "fd=" + std::to_string(m_device.Get()) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("silent", m_mountPoint.c_str(), "fuse.silent", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        m_whyNot = std::string("a FUSE file system cannot be mounted: ") + std::strerror(errno);
        return;
    }
    // Only a successful mount starts the server. m_mounted tells Release whether there is anything
    // to undo.
    m_mounted = true;
    m_server = std::thread([this] { Serve(); });
}

SilentShare::~SilentShare() {
    Release();
}

int SilentShare::Requests() {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

// Does nothing without passthrough or when already resumed. After this, Serve passes every request
// from the test's processes on instead of holding it. The stored requests are carried out here in
// arrival order, under the same lock that Serve takes.
void SilentShare::Resume() {
    const std::lock_guard lock(m_mutex);
    if (!m_passing || m_resumed) return;
    m_resumed = true;
    for (const std::vector<char>& request : m_heldRequests) Pass(request);
    m_heldRequests.clear();
}

void SilentShare::Reply(uint64_t unique, int error, const void* body, size_t size) {
    // The body goes only with success; a failure reply is the header alone, with its error negated
    // as the kernel expects. For example, Reply(u, ENOENT, …) sends -ENOENT.
    std::vector<char> reply(sizeof(fuse_out_header) + (error == 0 ? size : 0));
    fuse_out_header header{};
    header.len = static_cast<uint32_t>(reply.size());
    header.error = error == 0 ? 0 : -error;
    header.unique = unique;
    std::memcpy(reply.data(), &header, sizeof header);
    if (error == 0 && size > 0) std::memcpy(reply.data() + sizeof header, body, size);
    // A request whose process has gone is answered into nothing (ENOENT).
    static_cast<void>(::write(m_device.Get(), reply.data(), reply.size()));
}

// Carries out one request on the backing folder and answers it. Both callers hold m_mutex, since
// this changes the node and handle tables.
void SilentShare::Pass(const std::vector<char>& request) {
    fuse_in_header header{};
    std::memcpy(&header, request.data(), sizeof header);
    const char* in = request.data() + sizeof header;
    const size_t inSize = request.size() - sizeof header;
    const auto node = m_nodes.find(header.nodeid);
    // A node id maps to a path relative to m_backing. An unknown id gives an empty path here, and
    // the request is refused with ESTALE once the lambdas are set up.
    const std::string path = node != m_nodes.end() ? node->second : std::string();
    const std::string real = (m_backing / path).string();
    const auto fail = [&](int error) { Reply(header.unique, error, nullptr, 0); };
    // An errno of 0 would read as success to Reply, so it is turned into EIO.
    const auto errnoReply = [&] { fail(errno != 0 ? errno : EIO); };
    // Gives the child a node id, reusing the one its path already has so that repeated lookups
    // agree. It answers with the id and the attributes; lstat is used so that a symbolic link is
    // described itself, not its target.
    const auto entryFor = [&](const std::string& child) {
        struct stat info {};
        if (::lstat((m_backing / child).c_str(), &info) != 0) return errnoReply();
        uint64_t& id = m_nodeIds[child];
        if (id == 0) id = m_nextNode++;
        m_nodes[id] = child;
        fuse_entry_out entry{};
        entry.nodeid = id;
        entry.attr = AttrOf(info);
        Reply(header.unique, 0, &entry, sizeof entry);
    };
    // With fd >= 0 this would describe an open file. Every call here passes -1, so the node's path
    // is lstat'ed.
    const auto attrOf = [&](int fd) {
        struct stat info {};
        if ((fd >= 0 ? ::fstat(fd, &info) : ::lstat(real.c_str(), &info)) != 0) {
            return errnoReply();
        }
        fuse_attr_out out{};
        out.attr = AttrOf(info);
        Reply(header.unique, 0, &out, sizeof out);
    };
    if (node == m_nodes.end()) return fail(ESTALE);
    switch (header.opcode) {
        case FUSE_LOOKUP:
            // The name is joined to the folder's path: looking up "b" in node "a" gives "a/b".
            return entryFor(Join(path, NamesIn(in, inSize).at(0)));
        case FUSE_GETATTR:
            return attrOf(-1);
        case FUSE_SETATTR: {
            fuse_setattr_in set{};
            std::memcpy(&set, in, std::min(sizeof set, inSize));
            // Mode, size and times are applied in that order, and the first failure answers with
            // its errno. The reply carries the attributes as they are after the change.
            if ((set.valid & FATTR_MODE) != 0 && ::chmod(real.c_str(), set.mode & 07777) != 0) {
                return errnoReply();
            }
            if ((set.valid & FATTR_SIZE) != 0 &&
                ::truncate(real.c_str(), static_cast<off_t>(set.size)) != 0) {
                return errnoReply();
            }
            if ((set.valid & (FATTR_ATIME | FATTR_MTIME)) != 0) {
                // UTIME_OMIT leaves a time alone, so only the times the kernel marked are set. The
                // *_NOW flags ask for the current time instead of the given one.
                timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
                if ((set.valid & FATTR_ATIME) != 0) {
                    times[0] = (set.valid & FATTR_ATIME_NOW) != 0
                                   ? timespec{0, UTIME_NOW}
                                   : timespec{static_cast<time_t>(set.atime),
                                              static_cast<long>(set.atimensec)};
                }
                if ((set.valid & FATTR_MTIME) != 0) {
                    times[1] = (set.valid & FATTR_MTIME_NOW) != 0
                                   ? timespec{0, UTIME_NOW}
                                   : timespec{static_cast<time_t>(set.mtime),
                                              static_cast<long>(set.mtimensec)};
                }
                if (::utimensat(AT_FDCWD, real.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
                    return errnoReply();
                }
            }
            return attrOf(-1);
        }
        case FUSE_OPEN: {
            fuse_open_in open{};
            std::memcpy(&open, in, std::min(sizeof open, inSize));
            // The kernel's open flags are used on the backing file. The handle number sent back is
            // a key of m_files, which keeps the descriptor until RELEASE.
            const int fd = ::open(real.c_str(), static_cast<int>(open.flags) | O_CLOEXEC);
            if (fd < 0) return errnoReply();
            fuse_open_out out{};
            out.fh = m_nextHandle++;
            m_files[out.fh] = fd;
            return Reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_CREATE: {
            fuse_create_in create{};
            std::memcpy(&create, in, std::min(sizeof create, inSize));
            // The name follows the fixed fuse_create_in part. The new file gets a node id and an
            // open handle in one reply, entry first and then open, the order in which the kernel
            // reads them.
            const std::string child =
                Join(path, NamesIn(in + sizeof create, inSize - sizeof create).at(0));
            // The mode has the umask taken out: 0666 with umask 022 gives 0644.
            const int fd = ::open((m_backing / child).c_str(),
                                  static_cast<int>(create.flags) | O_CREAT | O_CLOEXEC,
                                  create.mode & ~create.umask);
            if (fd < 0) return errnoReply();
            struct stat info {};
            ::fstat(fd, &info);
            uint64_t& id = m_nodeIds[child];
            if (id == 0) id = m_nextNode++;
            m_nodes[id] = child;
            struct {
                fuse_entry_out entry;
                fuse_open_out open;
            } out{};
            out.entry.nodeid = id;
            out.entry.attr = AttrOf(info);
            out.open.fh = m_nextHandle++;
            m_files[out.open.fh] = fd;
            return Reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_READ:
        case FUSE_READDIR: {
            fuse_read_in read{};
            std::memcpy(&read, in, std::min(sizeof read, inSize));
            // A handle from OPENDIR reads its stored listing, where offset is the index of the
            // next entry. Each entry's off is the index after it, so the next READDIR picks up
            // there. Entries are added only while they fit in read.size.
            if (const auto listing = m_listings.find(read.fh); listing != m_listings.end()) {
                std::vector<char> out;
                for (size_t i = read.offset; i < listing->second.size(); ++i) {
                    const auto& [name, type] = listing->second[i];
                    // Each entry is a 24-byte fixed part plus the name, rounded up to a multiple
                    // of 8, so a one-letter name takes 32 bytes.
                    const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
                    if (out.size() + size > read.size) break;
                    std::vector<char> entry(size, 0);
                    fuse_dirent dirent{};
                    dirent.ino = 1;
                    dirent.off = i + 1;
                    dirent.namelen = static_cast<uint32_t>(name.size());
                    dirent.type = type;
                    std::memcpy(entry.data(), &dirent, FUSE_NAME_OFFSET);
                    std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
                    out.insert(out.end(), entry.begin(), entry.end());
                }
                return Reply(header.unique, 0, out.data(), out.size());
            }
            const auto file = m_files.find(read.fh);
            if (file == m_files.end()) return fail(EBADF);
            // Reads at most read.size bytes. A short count, 0 at end of file, goes back as it is.
            std::vector<char> out(read.size);
            const ssize_t got =
                ::pread(file->second, out.data(), out.size(), static_cast<off_t>(read.offset));
            if (got < 0) return errnoReply();
            return Reply(header.unique, 0, out.data(), static_cast<size_t>(got));
        }
        case FUSE_WRITE: {
            fuse_write_in write{};
            std::memcpy(&write, in, std::min(sizeof write, inSize));
            const auto file = m_files.find(write.fh);
            if (file == m_files.end()) return fail(EBADF);
            // The data follows fuse_write_in in the request, and the reply says how many bytes
            // were written.
            const ssize_t put = ::pwrite(file->second, in + sizeof write, write.size,
                                         static_cast<off_t>(write.offset));
            if (put < 0) return errnoReply();
            fuse_write_out out{};
            out.size = static_cast<uint32_t>(put);
            return Reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR: {
            fuse_release_in release{};
            std::memcpy(&release, in, std::min(sizeof release, inSize));
            // Files and listings draw from one handle counter, so a handle sits in at most one
            // table and erasing from both is harmless.
            if (const auto file = m_files.find(release.fh); file != m_files.end()) {
                ::close(file->second);
                m_files.erase(file);
            }
            m_listings.erase(release.fh);
            // fail(0) sends an empty success reply.
            return fail(0);
        }
        case FUSE_FLUSH:
        case FUSE_FSYNC:
        case FUSE_FSYNCDIR:
            // Nothing is buffered here, so flush and sync succeed at once.
            return fail(0);
        case FUSE_OPENDIR: {
            // The folder is read in full at open, so later changes to it do not show in this
            // handle's listing. Each d_type goes to the kernel unchanged.
            const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(real.c_str()), &::closedir);
            if (!folder) return errnoReply();
            std::vector<std::pair<std::string, unsigned>> entries;
            while (const dirent* entry = ::readdir(folder.get())) {
                entries.emplace_back(entry->d_name, entry->d_type);
            }
            fuse_open_out out{};
            out.fh = m_nextHandle++;
            m_listings[out.fh] = std::move(entries);
            return Reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_MKDIR: {
            fuse_mkdir_in make{};
            std::memcpy(&make, in, std::min(sizeof make, inSize));
            const std::string child =
                Join(path, NamesIn(in + sizeof make, inSize - sizeof make).at(0));
            if (::mkdir((m_backing / child).c_str(), make.mode & ~make.umask) != 0) {
                return errnoReply();
            }
            // Answers like a LOOKUP of the new folder, which gives it a node id.
            return entryFor(child);
        }
        case FUSE_UNLINK:
        case FUSE_RMDIR: {
            const std::string child = Join(path, NamesIn(in, inSize).at(0));
            const int result = header.opcode == FUSE_UNLINK ? ::unlink((m_backing / child).c_str())
                                                            : ::rmdir((m_backing / child).c_str());
            return result == 0 ? fail(0) : errnoReply();
        }
        case FUSE_RENAME:
        case FUSE_RENAME2: {
            uint64_t newDir = 0;
            unsigned flags = 0;
            // fixed is the size of the opcode's fixed part, after which the old and new names
            // follow. RENAME2 adds flags, which are passed on to renameat2.
            size_t fixed = 0;
            if (header.opcode == FUSE_RENAME) {
                fuse_rename_in rename{};
                std::memcpy(&rename, in, std::min(sizeof rename, inSize));
                newDir = rename.newdir;
                fixed = sizeof rename;
            } else {
                fuse_rename2_in rename{};
                std::memcpy(&rename, in, std::min(sizeof rename, inSize));
                newDir = rename.newdir;
                flags = rename.flags;
                fixed = sizeof rename;
            }
            const std::vector<std::string> names = NamesIn(in + fixed, inSize - fixed);
            const auto target = m_nodes.find(newDir);
            // Both names are needed, and the target folder must be a known node.
            if (target == m_nodes.end() || names.size() < 2) return fail(ESTALE);
            const std::string from = Join(path, names[0]);
            const std::string to = Join(target->second, names[1]);
            if (::renameat2(AT_FDCWD, (m_backing / from).c_str(), AT_FDCWD,
                            (m_backing / to).c_str(), flags) != 0) {
                return errnoReply();
            }
            // The renamed path keeps its node id under the new path, so the kernel's node for it
            // still finds the file.
            if (const auto moved = m_nodeIds.find(from); moved != m_nodeIds.end()) {
                const uint64_t id = moved->second;
                m_nodeIds.erase(moved);
                m_nodeIds[to] = id;
                m_nodes[id] = to;
            }
            return fail(0);
        }
        case FUSE_STATFS: {
            struct statvfs info {};
            // The backing folder's file system figures are reported as the share's.
            if (::statvfs(m_backing.c_str(), &info) != 0) return errnoReply();
            fuse_statfs_out out{};
            out.st.blocks = info.f_blocks;
            out.st.bfree = info.f_bfree;
            out.st.bavail = info.f_bavail;
            out.st.files = info.f_files;
            out.st.ffree = info.f_ffree;
            out.st.bsize = static_cast<uint32_t>(info.f_bsize);
            out.st.frsize = static_cast<uint32_t>(info.f_frsize);
            out.st.namelen = static_cast<uint32_t>(info.f_namemax);
            return Reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_ACCESS: {
            fuse_access_in access{};
            std::memcpy(&access, in, std::min(sizeof access, inSize));
            // Access is checked against the backing path with this process's rights, not the
            // caller's.
            return ::access(real.c_str(), static_cast<int>(access.mask)) == 0 ? fail(0)
                                                                              : errnoReply();
        }
        case FUSE_GETXATTR:
        case FUSE_LISTXATTR:
            // ENODATA: the share has no extended attributes.
            return fail(ENODATA);
        default:
            // EIO, never ENOSYS: the kernel would stop sending that kind of
            // request to anybody.
            return fail(EIO);
    }
}

// Returns true once Serve has held at least one request, and false if the limit passes first. The
// predicate is checked under m_mutex before waiting, so a hold that already happened counts.
bool SilentShare::WaitForHeldRequest(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_held > 0; });
}

void SilentShare::Release() {
    // Runs only once, because m_mounted is cleared before unmounting.
    if (!m_mounted) return;
    m_mounted = false;
    // A forced unmount aborts the connection first, busy or not: the held
    // requests fail and reading the device ends.
    if (::umount2(m_mountPoint.c_str(), MNT_FORCE) != 0) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    // The server's read now fails, so Serve returns and this join finishes.
    m_server.join();
}

void SilentShare::Serve() {
    // The kernel refuses reads into less than a request's largest size.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    while (true) {
        // Each read delivers one whole request.
        const ssize_t size = ::read(m_device.Get(), buffer.data(), buffer.size());
        if (size < 0 && errno == EINTR) continue;
        // A read that fails for any reason other than EINTR, or returns less than a header, ends
        // the loop. A forced unmount makes reads fail this way.
        if (size < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // aborted
        fuse_in_header header{};
        std::memcpy(&header, buffer.data(), sizeof header);
        // INIT is answered in every mode, otherwise the mount never becomes usable.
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
            // Offers the protocol version this code was built against and echoes the kernel's own
            // readahead back.
            reply.init.major = FUSE_KERNEL_VERSION;
            reply.init.minor = FUSE_KERNEL_MINOR_VERSION;
            reply.init.max_readahead = in.max_readahead;
            // Writes of a job come whole, not in pages.
            reply.init.max_write = 128 * 1024;
            // Big writes are enabled only if the kernel offered them.
            reply.init.flags = in.flags & FUSE_BIG_WRITES;
            reply.init.max_background = 16;
            reply.init.congestion_threshold = 12;
            // A failed write of the INIT reply ends the server.
            if (::write(m_device.Get(), &reply, sizeof reply) != sizeof reply) return;
            continue;
        }
        // These take no answer anyway.
        if (header.opcode == FUSE_FORGET || header.opcode == FUSE_BATCH_FORGET ||
            header.opcode == FUSE_INTERRUPT) {
            continue;
        }
        // header.pid is the requesting thread, or 0 for the kernel's own requests, which therefore
        // count as outside the test.
        const bool underTest = UnderTest(static_cast<pid_t>(header.pid));
        if (m_passing) {
            const std::lock_guard lock(m_mutex);
            // Only the test's requests are counted. With holdFrom 3, requests 1 and 2 pass, and
            // the third and later ones are held until Resume.
            if (underTest) ++m_requests;
            if (underTest && (m_resumed || m_requests < m_holdFrom)) {
                Pass(std::vector<char>(buffer.begin(), buffer.begin() + size));
                continue;
            }
            if (underTest) {
                // m_held counts held requests, and the notify wakes WaitForHeldRequest. Under
                // Answer::None the raw request is kept for Resume; under other answers it carries
                // on below.
                ++m_held;
                m_changed.notify_all();
                if (m_answer == Answer::None) {
                    m_heldRequests.emplace_back(buffer.begin(), buffer.begin() + size);
                    continue;
                }
            }
        }
        // Requests from outside the test fail in every mode, and so do the test's own requests
        // under Answer::Error.
        if (m_answer == Answer::Error || !underTest) {
            // EIO, never ENOSYS: the kernel would stop sending that kind of
            // request to anybody.
            fuse_out_header reply{};
            reply.len = sizeof reply;
            reply.error = -EIO;
            reply.unique = header.unique;
            if (::write(m_device.Get(), &reply, sizeof reply) != sizeof reply) return;
            continue;
        }
        // Any other answer leaves the request unanswered, so the asking thread waits until Release
        // aborts the connection.
        const std::lock_guard lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
    }
}

}  // namespace fhtest
