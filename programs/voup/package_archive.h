#pragma once

// Unpacking an update package: a tar archive in any compression libarchive
// reads. Its entries are judged whole first (package_entries.h) and the
// package refused, with nothing written, when any is unsafe; then every
// entry is written with its normalised mode less the umask.

#include <atomic>
#include <cstdint>
#include <string>

namespace voup {

struct UnpackOutcome {
    enum class Kind { Unpacked, Refused, NoSpace, Cancelled, Failed };
    Kind kind = Kind::Failed;
    std::string why;  // empty when unpacked
};

struct UnpackBounds {
    // What the files may unpack to: this many times the package's own size,
    // and never more than `maxBytes`.
    uint64_t sizeFactor = 16;
    uint64_t maxBytes = 4ULL << 30;
    size_t maxEntries = 10000;
};

// Unpacks `archive` into `folder`, which must not exist yet; it is made
// (0755 less the umask once complete) on the same file system's free space,
// which must hold what the files unpack to. Anything but Unpacked leaves
// `folder` gone again. `cancel`, when set, is looked at between entries.
UnpackOutcome UnpackPackage(const std::string& archive, const std::string& folder,
                            const UnpackBounds& bounds = {},
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace voup
