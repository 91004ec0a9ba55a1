#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

namespace platform {

std::string NearestExisting(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(path, error);
    if (error) {
        return {};
    }
    current = current.lexically_normal();
    while (true) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            return current.string();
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

bool QueryDiskSpace(const std::string& path, DiskSpace& space) {
    space = DiskSpace{};
    const std::string existing = NearestExisting(path);
    struct statvfs info {};
    if (existing.empty() || ::statvfs(existing.c_str(), &info) != 0) {
        return false;
    }
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    space.availableBytes = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
    space.freeBytes = static_cast<std::uint64_t>(info.f_bfree) * unit;
    return true;
}

}  // namespace platform
