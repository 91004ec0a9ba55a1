/*
 * Measures the free space of the file system that holds a path, by walking up from the path to its
 * nearest existing level. This way a folder that is not created yet is measured on the disk it
 * will be created on. Nearest makes the path absolute and normal, then drops one level each time
 * stat fails because a name is missing. QueryDiskSpace runs statvfs on the level that remains and
 * turns the block counts into bytes.
 */
#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// The nearest existing level of `path`; empty with `unanswered` set when a
// level failed for another reason than a name that is not there.
std::string Nearest(const std::string& path, bool& unanswered) {
    unanswered = false;
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(path, error);
    if (error) {
        return {};
    }
    // Normalising first makes ".." collapse before the walk, so going up follows the written path.
    // For example, with only /a present, /a/new/x and then /a/new give ENOENT, and /a is returned.
    current = current.lexically_normal();
    while (true) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            return current.string();
        }
        // Any other errno, such as EACCES or EIO, stops the walk with no answer instead of going
        // up a level.
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
            unanswered = true;
            return {};
        }
        if (!current.has_relative_path()) {
            return {};
        }
        std::filesystem::path parent = current.parent_path();
        if (parent == current) {
            return {};
        }
        current = parent;
    }
}

}  // namespace

std::string NearestExisting(const std::string& path) {
    bool unanswered = false;
    return Nearest(path, unanswered);
}

DiskAnswer QueryDiskSpace(const std::string& path, DiskSpace& space) {
    space = DiskSpace{};
    bool unanswered = false;
    const std::string existing = Nearest(path, unanswered);
    if (existing.empty()) {
        return unanswered ? DiskAnswer::NoAnswer : DiskAnswer::NoPlace;
    }
    struct statvfs info {};
    if (::statvfs(existing.c_str(), &info) != 0) {
        return DiskAnswer::NoAnswer;
    }
    // The fragment size is the unit for the block counts, and f_bsize is used only when that size
    // is zero. For example, a unit of 4096 with f_bavail of 1000 gives 4,096,000 available bytes.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // Widening to 64 bits before the multiply keeps large block counts from overflowing.
    space.availableBytes = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
    space.freeBytes = static_cast<std::uint64_t>(info.f_bfree) * unit;
    return DiskAnswer::Measured;
}

}  // namespace platform
