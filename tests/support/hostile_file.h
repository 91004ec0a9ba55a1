#pragma once

// What a hostile but realistic user leaves where a program expects one of
// its files: each kind must be met with the defaults, never a hang or an
// exhausted memory.

#include <array>
#include <filesystem>
#include <ostream>

namespace fhtest {

enum class Hostile { kFifo, kDevZero, kFolder, kGarbage };

struct HostileKind {
    const char* name;
    Hostile kind;
};

inline constexpr std::array<HostileKind, 4> kHostileKinds = {{
    {"fifo", Hostile::kFifo},
    {"link_to_dev_zero", Hostile::kDevZero},
    {"folder", Hostile::kFolder},
    {"garbage_64mb", Hostile::kGarbage},
}};

inline void PrintTo(const HostileKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Puts `kind` at `path` (its parent folders made): a FIFO nobody writes, a
// link to /dev/zero, an empty folder, or 64 MB of pseudo-random bytes;
// false when it cannot.
bool MakeHostile(const std::filesystem::path& path, Hostile kind);

}  // namespace fhtest
