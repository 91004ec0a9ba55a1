/*
 * Reads the process's mount table from /proc/self/mountinfo, parses each line into a MountEntry
 * and either gives it a Windows drive type or rejects it. ListDrives ties the steps together: it
 * takes entries from an IMountTable, asks that table whether the backing block device is
 * removable, classifies the mount, and keeps only the latest mount at each point. The parsing and
 * classifying helpers depend only on their input, so a fixed table feeds them the same way the
 * sysfs-backed one does.
 */
#include "platform/mount_table.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace platform {

namespace {

// Octal escapes of mountinfo fields ("\040" blank, "\011" tab, "\012" line
// feed, "\134" backslash).
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits, the first one 0 to 3, is decoded, which
        // keeps the value within 255; "\040" gives 0*64 + 4*8 + 0 = 32. A backslash without such
        // digits, or too near the end, is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            // Moves onto the last digit; the loop's own increment then steps past it.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        // Runs of blanks, and blanks at either end, yield no empty fields, so field indexes count
        // only real values.
        if (stop > start) {
            fields.push_back(line.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return fields;
}

bool HasOption(std::string_view options, std::string_view option) {
    size_t start = 0;
    // Items are compared whole, so "ro" is found in "ro,noatime" but not in "rw,relatime". The
    // loop ends once start passes the end after the last item.
    while (start <= options.size()) {
        const size_t end = options.find(',', start);
        const size_t stop = end == std::string_view::npos ? options.size() : end;
        if (options.substr(start, stop - start) == option) {
            return true;
        }
        start = stop + 1;
    }
    return false;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// At or below the folder.
bool IsUnder(std::string_view path, std::string_view folder) {
    // The '/' check keeps "/proc" from matching "/processes", while "/proc" itself and "/proc/1"
    // still match.
    return path == folder ||
           (StartsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

const std::set<std::string, std::less<>>& KernelTypes() {
    // The transparent comparator lets count() take a string_view without building a string; the
    // set is built once, on first use.
    static const std::set<std::string, std::less<>> types = {
        "autofs",    "binfmt_misc", "bpf",      "cgroup",          "cgroup2",     "configfs",
        "debugfs",   "devpts",      "devtmpfs", "efivarfs",        "fusectl",     "hugetlbfs",
        "mqueue",    "nsfs",        "proc",     "pstore",          "rpc_pipefs",  "securityfs",
        "selinuxfs", "sysfs",       "tracefs",  "fuse.gvfsd-fuse", "fuse.portal", "squashfs",
    };
    return types;
}

const std::set<std::string, std::less<>>& RemoteTypes() {
    static const std::set<std::string, std::less<>> types = {
        "9p",         "afs",         "ceph",           "cifs",      "coda",      "davfs",
        "fuse.sshfs", "fuse.rclone", "fuse.glusterfs", "fuse.s3fs", "glusterfs", "ncpfs",
        "nfs",        "nfs4",        "smb3",           "smbfs",     "sshfs",
    };
    return types;
}

class ProcMountTable final : public IMountTable {
public:
    std::vector<MountEntry> Mounts() const override {
        // A file that cannot be read gives empty text and so an empty list.
        std::ifstream file("/proc/self/mountinfo");
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        return ParseMountInfo(text);
    }

    bool IsRemovable(const MountEntry& entry) const override {
        // Without a block device there is no sysfs entry to read.
        if (entry.major == 0) {
            return false;
        }
        // For device 8:1 this is /sys/dev/block/8:1. The first of the two files that yields a
        // character decides, and only '1' means removable.
        const std::string device =
            "/sys/dev/block/" + std::to_string(entry.major) + ":" + std::to_string(entry.minor);
        // A partition carries no flag of its own; its disk is one folder up.
        for (const char* file : {"/removable", "/../removable"}) {
            std::ifstream flag(device + file);
            char value = 0;
            if (flag.get(value)) {
                return value == '1';
            }
        }
        return false;
    }
};

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::vector<std::string_view> fields = SplitFields(text.substr(start, stop - start));
        start = stop + 1;

        // id parent major:minor root mount-point options [optional...] - type source super-options
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        // Requires the six fixed fields plus a type and a source after the separator; empty and
        // truncated lines are dropped here.
        if (fields.size() < 6 || dash + 2 >= fields.size()) {
            continue;
        }
        MountEntry entry;
        const std::string_view device = fields[2];
        const size_t colon = device.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // stoul throws on a missing or non-numeric number and on overflow. Such a line is skipped
        // rather than ending the parse.
        try {
            entry.major = static_cast<unsigned>(std::stoul(std::string(device.substr(0, colon))));
            entry.minor = static_cast<unsigned>(std::stoul(std::string(device.substr(colon + 1))));
        } catch (const std::exception&) {
            continue;
        }
        entry.mountPoint = Unescape(fields[4]);
        entry.readOnly = HasOption(fields[5], "ro");
        entry.fsType = Unescape(fields[dash + 1]);
        entry.source = Unescape(fields[dash + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

int ClassifyMount(const MountEntry& entry, bool removableDevice) {
    const std::string_view point = entry.mountPoint;
    const std::string_view type = entry.fsType;
    // Empty or relative points and kernel file system types are rejected before any other check.
    if (point.empty() || point[0] != '/' || KernelTypes().count(type) != 0) {
        return kNotADrive;
    }
    // Kernel and runtime folders: whatever is mounted there is no user drive.
    for (const char* folder : {"/proc", "/sys", "/dev", "/run"}) {
        if (IsUnder(point, folder)) {
            return kNotADrive;
        }
    }
    if (RemoteTypes().count(type) != 0) {
        return DRIVE_REMOTE;
    }
    if (type == "iso9660" || type == "udf") {
        return DRIVE_CDROM;
    }
    if (type == "tmpfs" || type == "ramfs") {
        return DRIVE_RAMDISK;
    }
    // The root of a container is an overlay or a file system without a block
    // device of its own; it is still the disk the user writes to.
    if (type == "overlay" || type == "zfs" || type == "btrfs" || entry.major != 0) {
        return removableDevice ? DRIVE_REMOVABLE : DRIVE_FIXED;
    }
    return kNotADrive;
}

const IMountTable& SystemMountTable() {
    // One table for the whole process, built on the first call; it has no members, so every caller
    // shares it as is.
    static const ProcMountTable table;
    return table;
}

std::vector<Drive> ListDrives(const IMountTable& table) {
    std::vector<Drive> drives;
    for (const MountEntry& entry : table.Mounts()) {
        std::string root = entry.mountPoint;
        if (root.empty()) {
            continue;
        }
        // The trailing slash keeps "/" as "/" and turns "/mnt/usb" into "/mnt/usb/", so the same
        // point always compares equal below.
        if (root.back() != '/') {
            root.push_back('/');
        }
        // A later mount at the same point hides the earlier one.
        std::erase_if(drives, [&root](const Drive& drive) { return drive.root == root; });
        // IsRemovable is asked for every entry, but ClassifyMount uses the answer only for disks.
        const int type = ClassifyMount(entry, table.IsRemovable(entry));
        if (type != kNotADrive) {
            drives.push_back({root, type, entry.fsType, entry.source});
        }
    }
    return drives;
}

}  // namespace platform
