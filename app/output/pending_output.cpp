#include "app/output/pending_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "app/output/output_record.h"
#include "app/output/path_pieces.h"
#include "app/output/work_file_sweep.h"
#include "app/output/work_file_touch.h"
#include "base/text/text_format.h"
#include "platform/utf.h"

namespace {

// The work files of this process not yet committed or discarded.
std::mutex g_liveMutex;
std::multiset<std::wstring> g_live;  // under g_liveMutex

void Live(const std::wstring& work) {
    const std::lock_guard lock(g_liveMutex);
    g_live.insert(work);
}

void NoLongerLive(const std::wstring& work) {
    const std::lock_guard lock(g_liveMutex);
    if (const auto found = g_live.find(work); found != g_live.end()) g_live.erase(found);
}

}  // namespace

std::vector<std::wstring> LiveWorkFiles() {
    const std::lock_guard lock(g_liveMutex);
    return {g_live.begin(), g_live.end()};
}

namespace {

constexpr int kMaxNameIndex = 65535;
constexpr time_t kLiveAgeSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kLiveWorkFileAge).count();
// Work files are hidden and keep the final name's extension, which tells the
// writer the container.
constexpr char kWorkPrefix[] = ".fvc-part.";

std::string Native(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

std::string JoinNative(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

size_t NativeLength(const std::wstring& text) {
    return platform::WideToUtf8(text).size();
}

// "<name>.<ext>" or "<name>(<index>).<ext>", the name cut short at a
// character boundary where the work file's name would not fit the file
// system's limit.
std::wstring CandidateName(const std::wstring& name, const std::wstring& ext, int index) {
    const std::wstring number =
        index == 0 ? std::wstring() : ShareCode::StringFormat(L"(%d)", index);
    const std::wstring tail = number + L"." + ext;
    const size_t fixed = sizeof(kWorkPrefix) - 1 + NativeLength(tail);
    std::wstring base = name;
    size_t length = NativeLength(base);
    while (!base.empty() && length + fixed > NAME_MAX) {
        length -= NativeLength(base.substr(base.size() - 1));
        base.pop_back();
    }
    return base + tail;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Whether a refused hard link means the file system has none (FAT and exFAT
// through FUSE answer EPERM) rather than that this one may not be made.
bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Whether a refused mode change means the file system keeps no modes.
bool NoModes(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool NamesFile(const std::string& path, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

// Waits for the exclusive lock: 0 or an errno.
int LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Whether `path` is still the empty file `reserved` describes.
bool StillReserved(const std::string& path, const struct stat& reserved) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && SameFile(now, reserved) &&
           now.st_size == 0;
}

// For file systems with neither: the name is made ours by creating it
// exclusively, then `from` is renamed onto that empty file. Only our own
// reservation is ever replaced: one that another writer of the name replaced
// or wrote into meanwhile is left to them and counts as taken. Only a writer
// that replaces the name between that check and the rename can still lose
// its file; without the flag or links nothing closes that moment.
int MoveOntoReservation(const std::string& from, const std::string& to) {
    struct stat reserved {};
    {
        const platform::UniqueFd fd(
            ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) {
            return errno;
        }
        if (::fstat(fd.Get(), &reserved) != 0) {
            const int error = errno;
            ::unlink(to.c_str());
            return error;
        }
    }
    if (!StillReserved(to, reserved)) {
        return EEXIST;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    const int error = errno;
    // No empty file is left under the real name, and nobody else's is removed.
    if (StillReserved(to, reserved)) {
        ::unlink(to.c_str());
    }
    return error;
}

// Moves `from` to `to` unless `to` exists: 0 or an errno (EEXIST when taken).
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    // File systems without the flag: a hard link fails just as atomically.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (!NoHardLinks(errno)) {
        return errno;
    }
    return MoveOntoReservation(from, to);
}

// The identity of the held file, now at `path`. Read through a handle of its
// own where the name is still that file: a driver may keep stale state for a
// handle opened before the writes (FAT through FUSE fails or reads old
// clusters through it).
std::optional<OutputId> ReadWritten(int held, const std::string& path) {
    const platform::UniqueFd fresh(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat heldInfo {};
    struct stat freshInfo {};
    if (fresh.Valid() && ::fstat(held, &heldInfo) == 0 && ::fstat(fresh.Get(), &freshInfo) == 0 &&
        SameFile(heldInfo, freshInfo)) {
        if (std::optional<OutputId> id = OutputId::Read(fresh.Get())) {
            return id;
        }
    }
    return OutputId::Read(held);
}

// The process's umask without changing it (umask() would, for a moment, for
// every thread); 022 when the kernel does not tell.
mode_t CurrentUmask() {
    std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen("/proc/self/status", "re"),
                                                 &std::fclose);
    char line[256];
    while (status && std::fgets(line, sizeof line, status.get()) != nullptr) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            return static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        }
    }
    return 022;
}

}  // namespace

mode_t NewFileMode() {
    return 0666 & ~CurrentUmask();
}

PendingOutput::~PendingOutput() {
    Discard();
}

int PendingOutput::Reserve(const std::wstring& dir, const std::wstring& name,
                           const std::wstring& ext, WorkFileSweep* sweep) {
    Discard();
    dir_ = dir;
    name_ = name;
    ext_ = ext;
    if (sweep != nullptr) {
        sweep->Sweep(dir);
    } else {
        RemoveStaleWorkFiles(dir);
    }
    const std::string nativeDir = Native(dir);
    for (int i = 0; i < kMaxNameIndex; ++i) {
        const std::wstring candidate = CandidateName(name, ext, i);
        const int created = CreateWork(nativeDir, Native(candidate));
        if (created == EEXIST) {
            continue;
        }
        if (created != 0) {
            return created;
        }
        index_ = i;
        finalPath_ = JoinPath(dir, candidate);
        return 0;
    }
    return EEXIST;
}

int PendingOutput::CreateWork(const std::string& dir, const std::string& finalName) {
    const std::string workName = kWorkPrefix + finalName;
    if (workName.size() > NAME_MAX) {
        return ENAMETOOLONG;
    }
    const std::string work = JoinNative(dir, workName);
    for (;;) {
        // Made under its own name, never linked there: a sweeper's test lock
        // through the name must meet this lock, and where a link is a node
        // of its own (FUSE pass-through mounts) it would not.
        platform::UniqueFd fd(
            ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) {
            return errno;
        }
        // Until locked it looks like a leftover. A sweeper that took its test
        // lock first only checks and removes it, so the wait is short; then
        // the name tells whether it is still this file.
        if (const int error = LockExclusive(fd.Get()); error != 0) {
            if (NamesFile(work, fd.Get())) {
                ::unlink(work.c_str());
            }
            return error;
        }
        if (!NamesFile(work, fd.Get())) {
            continue;  // swept meanwhile: the name is free again, or another job's
        }
        if (Exists(JoinNative(dir, finalName))) {
            ::unlink(work.c_str());
            return EEXIST;
        }
        lock_ = std::move(fd);
        touch_ = std::make_unique<WorkFileTouch>(lock_.Get());
        workPath_ = platform::Utf8ToWide(work);
        Live(workPath_);
        return 0;
    }
}

int PendingOutput::Commit() {
    if (!lock_.Valid()) {
        return EINVAL;
    }
    // The output keeps the time of its last write.
    touch_.reset();
    const std::string work = Native(workPath_);
    // The held file, not its name: whoever may write the folder can swap the
    // name for a link to another file meanwhile.
    struct stat info {};
    if (::fstat(lock_.Get(), &info) != 0) {
        const int error = errno;
        Discard();
        return error;
    }
    // The name must still be the held file: gone with its folder, or
    // swapped for another, nothing is published.
    struct stat named {};
    if (::lstat(work.c_str(), &named) != 0) {
        const int error = errno;
        Discard();
        return error;
    }
    if (named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
        Discard();
        return EPERM;
    }
    if (info.st_size == 0) {
        Discard();
        return ENODATA;
    }
    // The work file stays private while it is written; the result gets the
    // mode any new file of the user gets, where the file system keeps modes
    // (FAT through FUSE has none to set).
    if (::fchmod(lock_.Get(), NewFileMode()) != 0 && !NoModes(errno)) {
        const int error = errno;
        Discard();
        return error;
    }
    const std::string dir = Native(dir_);
    for (int i = index_; i < kMaxNameIndex; ++i) {
        const std::wstring candidate = CandidateName(name_, ext_, i);
        const std::string target = JoinNative(dir, Native(candidate));
        // Another job's work file holds that name for it.
        if (i != index_ && Exists(JoinNative(dir, kWorkPrefix + Native(candidate)))) {
            continue;
        }
        const int moved = MoveNoReplace(work, target);
        if (moved == EEXIST) {
            continue;
        }
        if (moved != 0) {
            Discard();
            return moved;
        }
        finalPath_ = JoinPath(dir_, candidate);
        NoLongerLive(workPath_);
        workPath_.clear();
        // A later walk of this folder must not take the output for a source.
        if (const std::optional<OutputId> written = ReadWritten(lock_.Get(), target)) {
            RememberWrittenOutput(*written);
        }
        lock_.Reset();
        return 0;
    }
    Discard();
    return EEXIST;
}

void PendingOutput::Discard() {
    touch_.reset();
    if (!workPath_.empty()) {
        // The writer may have removed it already (a failed run leaves nothing)
        // and another job made a work file of that name since: only the held
        // file goes.
        const std::string work = Native(workPath_);
        if (lock_.Valid() && NamesFile(work, lock_.Get())) ::unlink(work.c_str());
        NoLongerLive(workPath_);
        workPath_.clear();
    }
    lock_.Reset();
}

bool IsWorkFileName(const std::string& fileName) {
    constexpr size_t kPrefixLength = sizeof(kWorkPrefix) - 1;
    return fileName.size() > kPrefixLength && fileName.compare(0, kPrefixLength, kWorkPrefix) == 0;
}

size_t RemoveStaleWorkFiles(const std::wstring& dir) {
    const std::string nativeDir = Native(dir);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(nativeDir.c_str()), &::closedir);
    if (!folder) {
        return 0;
    }
    size_t read = 0;
    const int dirFd = ::dirfd(folder.get());
    while (const dirent* entry = ::readdir(folder.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            ++read;
        }
        if (!IsWorkFileName(entry->d_name)) {
            continue;
        }
        // Never blocks, not even on a FIFO that happens to have the name.
        platform::UniqueFd fd(
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        if (!fd.Valid() || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            continue;
        }
        // A lock taken through another mount of this folder (another
        // computer's) is not seen here: one changed lately, or stamped
        // ahead by another clock, is live whatever the lock says. Its
        // writer keeps it so while it lives (work_file_touch.h).
        if (std::time(nullptr) - held.st_mtime < kLiveAgeSeconds) {
            continue;
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Only the file that was checked: the name may have moved on meanwhile.
        struct stat named {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    return read;
}
