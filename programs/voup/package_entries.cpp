#include "programs/voup/package_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string_view>

namespace voup {

namespace {

using Parts = std::vector<std::string>;
// Names are held as views into the normalised names CheckPackageEntries keeps.
using Placed = std::map<std::string_view, const PackageEntry*>;

// As many links in a row as the kernel follows before it gives up.
constexpr int kMaxLinkHops = 40;
// Components walked to resolve every link of one package; a real package
// needs a few per link.
constexpr size_t kMaxLinkSteps = size_t{1} << 18;
// NAME_MAX.
constexpr size_t kMaxComponentBytes = 255;

std::string Join(const Parts& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::string Quoted(const std::string& name) {
    // A refused name may be very long; the message need not be.
    constexpr size_t kShown = 200;
    return "\"" + (name.size() > kShown ? name.substr(0, kShown) + "..." : name) + "\"";
}

struct LinkWalk {
    const Placed& placed;
    int hops = 0;      // for the link being judged
    size_t steps = 0;  // for the whole package
};

// Where `target` leads from the folder `at` (a path without links), following
// the package's own links; nullopt when it leaves the top folder, loops,
// goes deeper than any name may, or the package's step budget runs out.
// A component the package does not place is taken as it reads: it is no link.
std::optional<Parts> Resolve(LinkWalk& walk, Parts at, const std::string& target) {
    if (target.empty() || target.front() == '/') return std::nullopt;
    std::string joined = Join(at);  // kept in step with `at`
    size_t from = 0;
    while (from <= target.size()) {
        if (++walk.steps > kMaxLinkSteps) return std::nullopt;
        const size_t slash = std::min(target.find('/', from), target.size());
        const std::string part = target.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty()) return std::nullopt;
            joined.resize(at.size() == 1 ? 0 : joined.size() - at.back().size() - 1);
            at.pop_back();
            continue;
        }
        if (at.size() >= kMaxNameDepth) return std::nullopt;
        at.push_back(part);
        if (!joined.empty()) joined += '/';
        joined += part;
        const auto found = walk.placed.find(joined);
        if (found == walk.placed.end() || found->second->kind != PackageEntry::Kind::Link) continue;
        if (++walk.hops > kMaxLinkHops) return std::nullopt;
        at.pop_back();
        std::optional<Parts> next = Resolve(walk, at, found->second->target);
        if (!next) return std::nullopt;
        at = std::move(*next);
        joined = Join(at);
    }
    return at;
}

std::string CheckMode(const PackageEntry& entry) {
    if ((entry.mode & (S_ISUID | S_ISGID)) != 0) return Quoted(entry.name) + ": set-id bits";
    if ((entry.mode & S_ISVTX) != 0) return Quoted(entry.name) + ": sticky bit";
    if ((entry.mode & S_IWOTH) != 0) return Quoted(entry.name) + ": writable by everyone";
    return {};
}

}  // namespace

std::optional<Parts> SafeComponents(const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    Parts parts;
    size_t at = 0;
    while (at <= name.size()) {
        const size_t slash = std::min(name.find('/', at), name.size());
        const std::string part = name.substr(at, slash - at);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(part);
        at = slash + 1;
    }
    return parts;
}

std::string CheckNameLength(const PackageEntry& entry) {
    const auto tooLong = [](const std::string& name) {
        if (name.size() > kMaxNameBytes) return true;
        size_t depth = 0;
        size_t at = 0;
        while (at <= name.size()) {
            const size_t slash = std::min(name.find('/', at), name.size());
            if (slash - at > kMaxComponentBytes) return true;
            if (slash > at && ++depth > kMaxNameDepth) return true;
            at = slash + 1;
        }
        return false;
    };
    if (tooLong(entry.name)) return Quoted(entry.name) + ": name too long or too deep";
    if (tooLong(entry.target)) return Quoted(entry.name) + ": link target too long or too deep";
    return {};
}

std::string CheckPackageEntries(const std::vector<PackageEntry>& entries,
                                const PackageBounds& bounds) {
    if (entries.size() > bounds.maxEntries) {
        return "more than " + std::to_string(bounds.maxEntries) + " entries";
    }
    if (UnpackedBytes(entries) > bounds.maxBytes) {
        return "unpacks to more than " + std::to_string(bounds.maxBytes) + " bytes";
    }
    for (const PackageEntry& entry : entries) {
        if (std::string refused = CheckNameLength(entry); !refused.empty()) return refused;
    }
    // Every name once normalised; the maps below hold views into these.
    std::vector<std::string> joinedNames(entries.size());
    Placed placed;
    std::set<std::string_view> folders;  // every folder a name lies in
    for (size_t index = 0; index < entries.size(); ++index) {
        const PackageEntry& entry = entries[index];
        const auto parts = SafeComponents(entry.name);
        if (!parts) return Quoted(entry.name) + ": absolute or with \"..\"";
        if (parts->empty()) {
            if (entry.kind != PackageEntry::Kind::Folder) {
                return Quoted(entry.name) + ": the top is not a folder";
            }
            continue;
        }
        joinedNames[index] = Join(*parts);
        const std::string_view joined = joinedNames[index];
        // Written through a link or over an earlier entry, it would land
        // where the checks below never looked. Deepest first: a folder seen
        // before had every folder above it checked then.
        for (size_t cut = joined.rfind('/'); cut != std::string_view::npos && cut > 0;
             cut = joined.rfind('/', cut - 1)) {
            const std::string_view folder = joined.substr(0, cut);
            if (!folders.insert(folder).second) break;
            const auto above = placed.find(folder);
            if (above != placed.end() && above->second->kind != PackageEntry::Kind::Folder) {
                return Quoted(entry.name) + ": inside something that is not a folder";
            }
        }
        if (!placed.emplace(joined, &entry).second ||
            (entry.kind != PackageEntry::Kind::Folder && folders.count(joined) != 0)) {
            return Quoted(entry.name) + ": placed twice";
        }
        switch (entry.kind) {
            case PackageEntry::Kind::File:
            case PackageEntry::Kind::Folder:
                if (std::string refused = CheckMode(entry); !refused.empty()) return refused;
                break;
            case PackageEntry::Kind::HardLink: {
                const auto target = SafeComponents(entry.target);
                const std::string targetName = target ? Join(*target) : std::string();
                const auto earlier = target ? placed.find(targetName) : placed.end();
                if (earlier == placed.end() || earlier->second == &entry ||
                    earlier->second->kind != PackageEntry::Kind::File) {
                    return Quoted(entry.name) + ": hard link to no earlier file";
                }
                break;
            }
            case PackageEntry::Kind::Link:
                break;
            case PackageEntry::Kind::Other:
                return Quoted(entry.name) + ": not a file, folder or link";
        }
    }
    // Links last: one may lead through others placed after it.
    LinkWalk walk{placed};
    for (const auto& [name, entry] : placed) {
        if (entry->kind != PackageEntry::Kind::Link) continue;
        Parts folder = *SafeComponents(std::string(name));
        folder.pop_back();
        walk.hops = 0;
        if (!Resolve(walk, folder, entry->target)) {
            if (walk.steps > kMaxLinkSteps) return "links too tangled to follow";
            return Quoted(entry->name) + ": link leads outside";
        }
    }
    return {};
}

mode_t NormalisedMode(const PackageEntry& entry) {
    if (entry.kind == PackageEntry::Kind::Folder) return 0755;
    return (entry.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ? 0755 : 0644;
}

uint64_t UnpackedBytes(const std::vector<PackageEntry>& entries) {
    uint64_t total = 0;
    for (const PackageEntry& entry : entries) {
        if (entry.kind != PackageEntry::Kind::File) continue;
        // Saturates: sizes from a hostile header may add up past 2^64.
        if (entry.size > std::numeric_limits<uint64_t>::max() - total) {
            return std::numeric_limits<uint64_t>::max();
        }
        total += entry.size;
    }
    return total;
}

}  // namespace voup
