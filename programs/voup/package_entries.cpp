#include "programs/voup/package_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace voup {

namespace {

using Parts = std::vector<std::string>;
using Placed = std::map<std::string, const PackageEntry*>;

// As many links in a row as the kernel follows before it gives up.
constexpr int kMaxLinkHops = 40;

std::string Join(const Parts& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Where `target` leads from the folder `at` (a path without links), following
// the package's own links; nullopt when it leaves the top folder or loops.
// A component the package does not place is taken as it reads: it is no link.
std::optional<Parts> Resolve(const Placed& placed, Parts at, const std::string& target, int& hops) {
    if (target.empty() || target.front() == '/') return std::nullopt;
    size_t from = 0;
    while (from <= target.size()) {
        const size_t slash = std::min(target.find('/', from), target.size());
        const std::string part = target.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty()) return std::nullopt;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        const auto found = placed.find(Join(at));
        if (found == placed.end() || found->second->kind != PackageEntry::Kind::Link) continue;
        if (++hops > kMaxLinkHops) return std::nullopt;
        at.pop_back();
        std::optional<Parts> next = Resolve(placed, at, found->second->target, hops);
        if (!next) return std::nullopt;
        at = std::move(*next);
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

std::string CheckPackageEntries(const std::vector<PackageEntry>& entries,
                                const PackageBounds& bounds) {
    if (entries.size() > bounds.maxEntries) {
        return "more than " + std::to_string(bounds.maxEntries) + " entries";
    }
    if (UnpackedBytes(entries) > bounds.maxBytes) {
        return "unpacks to more than " + std::to_string(bounds.maxBytes) + " bytes";
    }
    Placed placed;
    std::set<std::string> folders;  // every folder a name lies in
    for (const PackageEntry& entry : entries) {
        const auto parts = SafeComponents(entry.name);
        if (!parts) return Quoted(entry.name) + ": absolute or with \"..\"";
        if (parts->empty()) {
            if (entry.kind != PackageEntry::Kind::Folder) {
                return Quoted(entry.name) + ": the top is not a folder";
            }
            continue;
        }
        // Written through a link or over an earlier entry, it would land
        // where the checks below never looked.
        for (size_t depth = 1; depth < parts->size(); ++depth) {
            const std::string folder = Join(Parts(parts->begin(), parts->begin() + depth));
            const auto above = placed.find(folder);
            if (above != placed.end() && above->second->kind != PackageEntry::Kind::Folder) {
                return Quoted(entry.name) + ": inside something that is not a folder";
            }
            folders.insert(folder);
        }
        const std::string joined = Join(*parts);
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
                const auto earlier = target ? placed.find(Join(*target)) : placed.end();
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
    for (const auto& [name, entry] : placed) {
        if (entry->kind != PackageEntry::Kind::Link) continue;
        Parts folder = *SafeComponents(name);
        folder.pop_back();
        int hops = 0;
        if (!Resolve(placed, folder, entry->target, hops)) {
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
