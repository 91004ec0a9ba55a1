/*
 * Unpacks a tar package in two passes. The first pass reads every header into PackageEntry values
 * without writing anything. Those values are checked against the entry and size bounds and against
 * the free disk space. Only then is the folder made and the archive reopened, so libarchive's disk
 * writer can stream each entry under it. Each entry written is compared by position with the
 * judged list. Once the folder exists, any result other than Unpacked frees the writer and removes
 * the folder; success opens it from owner-only to 0755 less the umask.
 */
#include "programs/voup/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "programs/voup/package_entries.h"
#include "programs/voup/program_folder.h"

namespace voup {

namespace {

namespace fs = std::filesystem;
using Kind = UnpackOutcome::Kind;

struct ReadDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;

// Room for file system blocks and folders beyond the bytes themselves.
constexpr uint64_t kBlockSlack = 4096;
// An extra 16 MiB (16,777,216 bytes) of free space required on top of the files and per-entry
// slack.
constexpr uint64_t kSpaceMargin = 16ULL << 20;

// Gives "?" when libarchive has no message, so a message is never built from a null pointer.
std::string ErrorOf(archive* handle) {
    const char* text = archive_error_string(handle);
    return text != nullptr ? text : "?";
}

// Reads tar only, under any compression filter libarchive has, in 64 KiB blocks. On failure it
// fills `problem` and returns null, and the deleter frees the half-made reader.
Reader OpenReader(const std::string& path, std::string& problem) {
    Reader reader(archive_read_new());
    if (!reader) {
        problem = "out of memory";
        return nullptr;
    }
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        problem = "unreadable archive: " + ErrorOf(reader.get());
        return nullptr;
    }
    return reader;
}

// The mode is masked to 07777, which keeps the permission, set-id and sticky bits. An unset or
// negative size becomes 0. The hard link is tested before the file type, so it wins whatever type
// the header carries.
PackageEntry EntryOf(archive_entry* entry) {
    PackageEntry out;
    const char* name = archive_entry_pathname(entry);
    out.name = name != nullptr ? name : "";
    out.mode = archive_entry_mode(entry) & 07777;
    out.size = archive_entry_size_is_set(entry) != 0
                   ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
                   : 0;
    if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
        out.kind = PackageEntry::Kind::HardLink;
        out.target = hardlink;
        return out;
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            out.kind = PackageEntry::Kind::File;
            break;
        case AE_IFDIR:
            out.kind = PackageEntry::Kind::Folder;
            break;
        case AE_IFLNK: {
            out.kind = PackageEntry::Kind::Link;
            const char* target = archive_entry_symlink(entry);
            out.target = target != nullptr ? target : "";
            break;
        }
        default:
            out.kind = PackageEntry::Kind::Other;
    }
    return out;
}

// Every entry's header, without writing anything.
UnpackOutcome ReadEntries(const std::string& path, std::vector<PackageEntry>& entries,
                          size_t maxEntries) {
    std::string problem;
    Reader reader = OpenReader(path, problem);
    if (!reader) return {Kind::Refused, problem};
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        // Unpacked here only means the headers read through; the caller still judges them.
        if (next == ARCHIVE_EOF) return {Kind::Unpacked, {}};
        if (next != ARCHIVE_OK)
            return {Kind::Refused, "unreadable archive: " + ErrorOf(reader.get())};
        entries.push_back(EntryOf(entry));
        // Refused before the next is read: names of a megabyte each would
        // otherwise pile up by the thousand.
        if (std::string refused = CheckNameLength(entries.back()); !refused.empty()) {
            return {Kind::Refused, refused};
        }
        // One past the bound is enough to refuse; no need to read them all.
        if (entries.size() > maxEntries) return {Kind::Unpacked, {}};
    }
}

// A full disk and an exhausted quota are both reported as NoSpace.
bool IsNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The errno is read from the writer, so only disk errors such as ENOSPC or EDQUOT turn into
// NoSpace.
UnpackOutcome WriteFailure(archive* writer) {
    const int error = archive_errno(writer);
    return {IsNoSpace(error) ? Kind::NoSpace : Kind::Failed, "cannot write: " + ErrorOf(writer)};
}

// `index` pairs the nth header with judged[n], which holds because ReadEntries stored one entry
// per header in the same order. Only name, kind and target are compared.
UnpackOutcome Write(archive* reader, archive* writer, const fs::path& folder,
                    const std::vector<PackageEntry>& judged, const std::atomic<bool>* cancel) {
    for (size_t index = 0;; ++index) {
        if (cancel != nullptr && cancel->load()) return {Kind::Cancelled, "cancelled"};
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) return {Kind::Unpacked, {}};
        if (next != ARCHIVE_OK) return {Kind::Refused, "unreadable archive: " + ErrorOf(reader)};
        // Only what was judged is written: a file changed since reads
        // differently and is refused.
        const PackageEntry checked = EntryOf(entry);
        if (index >= judged.size() || judged[index].name != checked.name ||
            judged[index].kind != checked.kind || judged[index].target != checked.target) {
            return {Kind::Refused, "the archive changed while it was unpacked"};
        }
        const auto parts = SafeComponents(checked.name);
        if (!parts) return {Kind::Refused, "\"" + checked.name + "\": absolute or with \"..\""};
        // A name such as "./" or "." has no components and stands for `folder`, which already
        // exists.
        if (parts->empty()) continue;  // the top folder itself
        fs::path at = folder;
        for (const std::string& part : *parts) at /= part;
        // Each entry is rooted under `folder`; e.g. "bin/./tool" under "/x/new" becomes
        // "/x/new/bin/tool".
        archive_entry_set_pathname(entry, at.c_str());
        if (checked.kind == PackageEntry::Kind::HardLink) {
            fs::path target = folder;
            const auto targetParts = SafeComponents(checked.target);
            if (!targetParts) return {Kind::Refused, "\"" + checked.name + "\": hard link out"};
            for (const std::string& part : *targetParts) target /= part;
            // The hard link target is rooted the same way, so it names the copy just written and
            // not a path of its own.
            archive_entry_set_hardlink(entry, target.c_str());
        } else if (checked.kind != PackageEntry::Kind::Link) {
            archive_entry_set_perm(entry, NormalisedMode(checked));
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) return WriteFailure(writer);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        // Offsets are passed through, so each block lands where the archive places it.
        while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
                return WriteFailure(writer);
            }
        }
        // A read that ends in anything but EOF is the archive's fault and is Refused, not Failed.
        if (read != ARCHIVE_EOF) return {Kind::Refused, "unreadable archive: " + ErrorOf(reader)};
        if (archive_write_finish_entry(writer) != ARCHIVE_OK) return WriteFailure(writer);
    }
}

mode_t CurrentUmask() {
    // The umask can only be read by setting it, so 022 is set briefly and the old mask put back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

uint64_t FreeBytes(const fs::path& folder) {
    struct statvfs info {};
    // UINT64_MAX when the file system cannot be asked, so the check passes and a full disk shows
    // as a write failure later.
    if (::statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace

UnpackOutcome UnpackPackage(const std::string& archivePath, const std::string& folder,
                            const UnpackBounds& bounds, const std::atomic<bool>* cancel) {
    std::error_code error;
    const uint64_t packageSize = fs::file_size(archivePath, error);
    if (error) return {Kind::Failed, "cannot read " + archivePath};
    std::vector<PackageEntry> entries;
    if (UnpackOutcome read = ReadEntries(archivePath, entries, bounds.maxEntries);
        read.kind != Kind::Unpacked) {
        return read;
    }
    // Gives the smaller of packageSize × sizeFactor and maxBytes without overflowing the product.
    // E.g. with factor 16 and 4 GiB, a 100 MiB package may unpack to 1600 MiB, while a 300 MiB
    // one, over 256 MiB, is capped at 4 GiB.
    const uint64_t maxBytes = packageSize > bounds.maxBytes / bounds.sizeFactor
                                  ? bounds.maxBytes
                                  : packageSize * bounds.sizeFactor;
    if (std::string refused = CheckPackageEntries(entries, {maxBytes, bounds.maxEntries});
        !refused.empty()) {
        return {Kind::Refused, refused};
    }
    // E.g. 1000 entries holding 50,000,000 bytes need 50,000,000 + 4,096,000 + 16,777,216 bytes.
    const uint64_t needed = UnpackedBytes(entries) + entries.size() * kBlockSlack + kSpaceMargin;
    // The parent is asked because `folder` does not exist yet.
    if (FreeBytes(fs::path(folder).parent_path()) < needed) {
        return {Kind::NoSpace, "the disk has less than " + std::to_string(needed) + " bytes free"};
    }

    // create_directory returns false for a folder already there, so an existing one is refused,
    // never reused.
    if (!fs::create_directory(folder, error) || error) {
        return {IsNoSpace(error.value()) ? Kind::NoSpace : Kind::Failed, "cannot make " + folder};
    }
    // Owner-only (0700) until every entry is in place.
    fs::permissions(folder, fs::perms::owner_all, error);
    std::string problem;
    Reader reader = OpenReader(archivePath, problem);
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    // Stands if the reader or writer could not be made: the reader's problem, or out of memory
    // when only the writer is missing.
    UnpackOutcome outcome{Kind::Failed, problem.empty() ? "out of memory" : problem};
    if (reader && writer) {
        // The entries were judged above; these keep libarchive from writing
        // through a link or outside even so. Without EXTRACT_PERM the umask
        // applies and set-id bits are never restored; owners neither.
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                         ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                         ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        outcome = Write(reader.get(), writer.get(), folder, entries, cancel);
        // Closing applies the writer's deferred work, so a failure there still fails the unpack.
        if (outcome.kind == Kind::Unpacked && archive_write_close(writer.get()) != ARCHIVE_OK) {
            outcome = WriteFailure(writer.get());
        }
    }
    if (outcome.kind != Kind::Unpacked) {
        // Its deferred folder modes first, so that nothing is set after.
        writer.reset();
        RemoveFolder(folder);
        return outcome;
    }
    // E.g. umask 022 gives 0755, and umask 077 gives 0700.
    fs::permissions(folder, static_cast<fs::perms>(0755 & ~CurrentUmask()), error);
    return outcome;
}

}  // namespace voup
