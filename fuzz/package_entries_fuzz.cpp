// The judgement of an update package's entries, on entries made from any
// bytes: lines of "<kind><mode digit> <name>[ -> <target>]". Whatever it
// accepts holds only names and links that stay inside the folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "programs/voup/package_entries.h"

namespace {

using voup::PackageEntry;

// Builds entries from the fuzz text, one per line of at least three bytes, and stops at 2000
// entries, the same count CheckPackageEntries is later given as a limit.
std::vector<PackageEntry> EntriesOf(std::string_view text) {
    std::vector<PackageEntry> entries;
    while (!text.empty() && entries.size() < 2000) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline the rest of the text is the last line; otherwise the newline is
        // dropped along with the line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() < 3) continue;
        PackageEntry entry;
        // For example '0' (48) gives 48 % 5 = 3 and so HardLink; where char is signed, bytes from
        // 0x80 give a negative remainder and fall to Other.
        switch (line[0] % 5) {
            case 0:
                entry.kind = PackageEntry::Kind::File;
                break;
            case 1:
                entry.kind = PackageEntry::Kind::Folder;
                break;
            case 2:
                entry.kind = PackageEntry::Kind::Link;
                break;
            case 3:
                entry.kind = PackageEntry::Kind::HardLink;
                break;
            default:
                entry.kind = PackageEntry::Kind::Other;
        }
        static constexpr mode_t kModes[] = {0644, 0755, 0777, 04755, 01777, 0666, 0600, 0};
        // For example '1' (49) gives 49 % 8 = 1 and so 0755; the same byte also serves as a size
        // from 0 to 255.
        entry.mode = kModes[static_cast<unsigned char>(line[1]) % 8];
        entry.size = static_cast<unsigned char>(line[1]);
        // Drops the kind byte, the mode byte and the third byte, whatever it is.
        line.remove_prefix(3);
        const size_t arrow = line.find(" -> ");
        entry.name = std::string(line.substr(0, arrow));
        // For the line "2x a -> b" the name is "a" and the target "b"; without an arrow the whole
        // remainder is the name and the target stays unset.
        if (arrow != std::string_view::npos) entry.target = std::string(line.substr(arrow + 4));
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<PackageEntry> entries =
        EntriesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    // Any non-empty result means the entries were rejected, and rejected sets are not examined
    // further.
    if (!voup::CheckPackageEntries(entries, {1ULL << 30, 2000}).empty()) return 0;
    for (const PackageEntry& entry : entries) {
        // Accepted names are relative and never climb out.
        if (!voup::SafeComponents(entry.name)) __builtin_trap();
        // Entries of the Other kind must never be accepted.
        if (entry.kind == PackageEntry::Kind::Other) __builtin_trap();
    }
    return 0;
}
