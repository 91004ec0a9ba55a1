#pragma once

// What an update package may hold, judged on its entries alone before
// anything is written: relative names without "..", files, folders and
// links only, no set-id, sticky or world-writable bits, every link ending
// inside the new folder once resolved against what the package itself
// places (links through links included), and bounds on the entries and the
// bytes they unpack to.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voup {

struct PackageEntry {
    enum class Kind { File, Folder, Link, HardLink, Other };
    std::string name;  // as the archive names it
    Kind kind = Kind::File;
    std::string target;  // of a link or hard link
    mode_t mode = 0;     // permission, set-id and sticky bits
    uint64_t size = 0;   // bytes a file unpacks to
};

// No path or link target on Linux is longer than PATH_MAX or has more levels
// than a program folder ever nests; longer or deeper names are refused, which
// keeps judging a package of many entries quick.
inline constexpr size_t kMaxNameBytes = 4096;
inline constexpr size_t kMaxNameDepth = 128;

struct PackageBounds {
    uint64_t maxBytes = 0;
    size_t maxEntries = 0;
};

// The components of a relative name, without "." and empty ones; nullopt for
// an absolute name or one with "..".
std::optional<std::vector<std::string>> SafeComponents(const std::string& name);

// Why the entry's name or link target is refused for its length alone;
// empty when neither is too long.
std::string CheckNameLength(const PackageEntry& entry);

// Why the package is refused; empty when every entry may be written.
std::string CheckPackageEntries(const std::vector<PackageEntry>& entries,
                                const PackageBounds& bounds);

// The mode an entry is installed with before the umask: 0755 for folders and
// files with an execute bit, 0644 for other files.
mode_t NormalisedMode(const PackageEntry& entry);

// The bytes the files of the package unpack to.
uint64_t UnpackedBytes(const std::vector<PackageEntry>& entries);

}  // namespace voup
