/*
 * Decides which files the uploader may read and delete as crash reports, and reads them.
 * OpenReport checks the name, then matches the path's folder to the catcher's folder by device and
 * inode. It opens the file relative to that folder descriptor without following links, checks its
 * type, owner, link count and size, and requires the header at the start. It records the device
 * and inode of both the file and the folder, which DeleteReport compares again just before
 * unlinking, so a file put in its place after reading is left alone.
 */
#include "programs/crash_report/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace crashup {

namespace {

bool AllDigits(const std::string& text, size_t from, size_t to) {
    // An empty range counts as not digits, so "crash--5.txt" and "crash-5-.txt" are rejected.
    if (from >= to) {
        return false;
    }
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Examples: "a/b/c.txt" gives "a/b", "/c.txt" gives "/", and a bare "c.txt" gives ".", so a bare
// name is checked against the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsReportName(const std::string& name) {
    constexpr char kPrefix[] = "crash-";
    constexpr char kSuffix[] = ".txt";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    constexpr size_t kSuffixLength = sizeof kSuffix - 1;
    // Needs at least one character between prefix and suffix, so "crash-.txt" (10 characters)
    // fails here before any index arithmetic.
    if (name.size() <= kPrefixLength + kSuffixLength || name.rfind(kPrefix, 0) != 0 ||
        name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) {
        return false;
    }
    const size_t end = name.size() - kSuffixLength;
    // The first dash after the prefix splits the two numbers. For "crash-123-456.txt" the dash is
    // at 9, so 6..9 holds "123" and 10..13 holds "456"; any further dash lands in the second range
    // and fails AllDigits.
    const size_t dash = name.find('-', kPrefixLength);
    return dash != std::string::npos && dash < end && AllDigits(name, kPrefixLength, dash) &&
           AllDigits(name, dash + 1, end);
}

namespace {

// The catcher's folder itself, never through a link: a link in its place
// (to ~/Documents, say) would make the user's files look like reports.
platform::UniqueFd OpenCrashFolder(const std::string& crashFolder) {
    // An empty name yields an invalid descriptor, which SameFolder treats as no match.
    if (crashFolder.empty()) {
        return platform::UniqueFd();
    }
    return platform::UniqueFd(
        ::open(crashFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the folder `folder` names (any spelling) is the open crash folder.
bool SameFolder(const std::string& folder, int crashFd) {
    struct stat given {};
    struct stat own {};
    // stat follows links in the given path, so any spelling of the folder reaches the same device
    // and inode. Only the opened crash folder itself was barred from being a link.
    return !folder.empty() && crashFd >= 0 && ::stat(folder.c_str(), &given) == 0 &&
           ::fstat(crashFd, &own) == 0 && S_ISDIR(given.st_mode) && given.st_dev == own.st_dev &&
           given.st_ino == own.st_ino;
}

}  // namespace

bool IsCrashFolder(const std::string& folder, const std::string& crashFolder) {
    const platform::UniqueFd crash = OpenCrashFolder(crashFolder);
    return SameFolder(folder, crash.Get());
}

std::string OpenReport(const std::string& path, const std::string& crashFolder,
                       ReportFile& report) {
    // Reset first, so a refused report leaves no fields from an earlier read.
    report = {};
    if (!IsReportName(BaseName(path))) {
        return "not named as a crash report";
    }
    const platform::UniqueFd folder = OpenCrashFolder(crashFolder);
    // Only ELOOP from O_NOFOLLOW gets its own message. Any other open failure falls through to
    // SameFolder, which fails on the invalid descriptor.
    if (!folder.Valid() && errno == ELOOP) {
        return "the crash catcher's folder is a symbolic link";
    }
    // Elsewhere a file only looks like a report: it is the user's to keep.
    if (!SameFolder(FolderOf(path), folder.Get())) {
        return "not in the crash catcher's folder";
    }
    // Read through the folder checked above, whatever its path names now.
    // O_NOFOLLOW: a link in the crash folder must not send its target.
    // O_NONBLOCK: a FIFO must not hold the uploader.
    platform::UniqueFd fd(::openat(folder.Get(), BaseName(path).c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        return errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (info.st_uid != ::geteuid()) {
        return "not the user's own file";
    }
    if (info.st_nlink != 1) {
        return "a file with further names";
    }
    // Checked before reading and again per chunk below, since the file can grow between fstat and
    // read.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > kMaxReportBytes) {
        return "larger than a crash report";
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::strerror(errno);
        }
        if (got == 0) {
            break;
        }
        if (text.size() + static_cast<size_t>(got) > kMaxReportBytes) {
            return "larger than a crash report";
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    if (text.rfind(kReportHeader, 0) != 0) {
        return "not written by the crash catcher";
    }
    // The folder's identity is kept so DeleteReport can refuse a folder replaced after this read.
    struct stat folderInfo {};
    if (::fstat(folder.Get(), &folderInfo) != 0) {
        return std::strerror(errno);
    }
    report.text = std::move(text);
    report.device = info.st_dev;
    report.inode = info.st_ino;
    report.folderDevice = folderInfo.st_dev;
    report.folderInode = folderInfo.st_ino;
    report.modified = info.st_mtime;
    return {};
}

bool DeleteReport(const std::string& path, const ReportFile& report) {
    // Only in the folder the report was read from, and only that file.
    const platform::UniqueFd folder(
        ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderInfo {};
    // This open follows links, but the identity comparison still admits only the folder the report
    // was read from.
    if (!folder.Valid() || ::fstat(folder.Get(), &folderInfo) != 0 ||
        folderInfo.st_dev != report.folderDevice || folderInfo.st_ino != report.folderInode) {
        return false;
    }
    const std::string name = BaseName(path);
    struct stat info {};
    // With AT_SYMLINK_NOFOLLOW a link now at the name has its own inode and fails the comparison,
    // as does any other file renamed into place.
    if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_dev != report.device || info.st_ino != report.inode) {
        return false;
    }
    return ::unlinkat(folder.Get(), name.c_str(), 0) == 0;
}

std::string TerminalSafe(const std::string& text, size_t maxLength) {
    std::string safe;
    for (const char c : text) {
        // The length is checked before each append, so text of exactly maxLength characters gets
        // no "...". With maxLength 3, "abcd" becomes "abc...". Bytes outside 0x20–0x7E, including
        // each byte of a UTF-8 sequence, become '?' whether char is signed or not.
        if (safe.size() >= maxLength) {
            safe += "...";
            break;
        }
        safe += c >= 0x20 && c <= 0x7E ? c : '?';
    }
    return safe;
}

}  // namespace crashup
