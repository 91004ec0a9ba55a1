#pragma once

// Free space of the file system that holds a path.

#include <cstdint>
#include <string>

namespace platform {

struct DiskSpace {
    std::uint64_t availableBytes = 0;  // what this user may still write
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // including the part kept for the administrator
};

enum class DiskAnswer {
    Measured,  // `space` holds the figures
    NoPlace,   // nothing of the path exists
    NoAnswer,  // the file system could not be asked (EIO, ESTALE, ENOTCONN...)
};

// The space of the nearest existing folder of `path` (the path itself when it
// exists), so a folder that is still to be created is measured where it will
// be. A relative path is taken from the current folder. Only a missing name
// leads one level up: a level that cannot be asked is no answer, since the
// level above it is another disk.
DiskAnswer QueryDiskSpace(const std::string& path, DiskSpace& space);

// The nearest existing folder or file of `path`; empty when there is none or
// a level of it cannot be asked.
std::string NearestExisting(const std::string& path);

}  // namespace platform
