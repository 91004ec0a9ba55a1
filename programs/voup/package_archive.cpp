#include "programs/voup/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "programs/voup/program_folder.h"

namespace voup {

namespace {

namespace fs = std::filesystem;

struct ReadDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// The components of a relative name, without "." and empty ones; nullopt
// for an absolute name or one with "..".
std::optional<std::vector<std::string>> SafeComponents(const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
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

// Whether a symbolic link at `entry` (components) with `target` stays inside
// the folder the archive is unpacked into.
bool LinkStaysInside(const std::vector<std::string>& entry, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> at(entry.begin(), entry.end() - 1);
    size_t from = 0;
    while (from <= target.size()) {
        const size_t slash = std::min(target.find('/', from), target.size());
        const std::string part = target.substr(from, slash - from);
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.push_back(part);
        }
        from = slash + 1;
    }
    return true;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

// Why the entry is refused; empty when it may be written. `components` gets
// the entry's name.
std::string CheckEntry(archive_entry* entry, std::vector<std::string>& components) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    const auto parts = SafeComponents(name);
    if (!parts) return "\"" + name + "\": absolute or with \"..\"";
    components = *parts;
    const mode_t mode = archive_entry_mode(entry);
    if ((mode & (S_ISUID | S_ISGID)) != 0) return "\"" + name + "\": set-id bits";
    if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
        const auto target = SafeComponents(hardlink);
        if (!target || target->empty()) return "\"" + name + "\": link leads outside";
        return {};
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            return {};
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (components.empty() || target == nullptr || !LinkStaysInside(components, target)) {
                return "\"" + name + "\": link leads outside";
            }
            return {};
        }
        default:
            return "\"" + name + "\": not a file, folder or link";
    }
}

std::string Unpack(archive* reader, archive* writer, const fs::path& folder) {
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) return {};
        if (next != ARCHIVE_OK) {
            const char* error = archive_error_string(reader);
            return std::string("unreadable archive: ") + (error ? error : "?");
        }
        std::vector<std::string> components;
        if (std::string refused = CheckEntry(entry, components); !refused.empty()) {
            return refused;
        }
        if (components.empty()) continue;  // the top folder itself
        archive_entry_set_pathname(entry, (folder / Join(components)).c_str());
        if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
            archive_entry_set_hardlink(entry, (folder / Join(*SafeComponents(hardlink))).c_str());
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) {
            const char* error = archive_error_string(writer);
            return std::string("cannot write: ") + (error ? error : "?");
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
                const char* error = archive_error_string(writer);
                return std::string("cannot write: ") + (error ? error : "?");
            }
        }
        if (read != ARCHIVE_EOF) {
            const char* error = archive_error_string(reader);
            return std::string("unreadable archive: ") + (error ? error : "?");
        }
        if (archive_write_finish_entry(writer) != ARCHIVE_OK) {
            const char* error = archive_error_string(writer);
            return std::string("cannot write: ") + (error ? error : "?");
        }
    }
}

}  // namespace

std::string UnpackPackage(const std::string& archivePath, const std::string& folder) {
    std::error_code error;
    if (!fs::create_directory(folder, error) || error) {
        return "cannot make " + folder;
    }
    fs::permissions(folder, fs::perms::owner_all, error);
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    std::string problem;
    if (!reader || !writer) {
        problem = "out of memory";
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_filter_all(reader.get());
        // The checks above refuse first; these keep libarchive from writing
        // through a link or outside even so. Owners are not restored.
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                         ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                         ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) !=
            ARCHIVE_OK) {
            const char* message = archive_error_string(reader.get());
            problem = std::string("unreadable archive: ") + (message ? message : "?");
        } else {
            problem = Unpack(reader.get(), writer.get(), folder);
        }
        if (problem.empty() && archive_write_close(writer.get()) != ARCHIVE_OK) {
            problem = "cannot write the folder";
        }
    }
    if (!problem.empty()) {
        // Its deferred folder modes first, so that nothing is set after.
        writer.reset();
        RemoveFolder(folder);
        return problem;
    }
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    return {};
}

}  // namespace voup
