/*
 * Turns the text of /proc/self/mountinfo into drive entries. Each line is split at the lone "-"
 * field into the fields before it and the fields after it, and the mount point and source are
 * unescaped. Pseudo file systems, runtime tmpfs mounts and anything under /proc or /sys are
 * dropped. TypeOf then assigns a drive type, asking the removable callback only for /dev/ sources.
 * ReadDiskRoots feeds the live table to the parser with IsRemovableDevice, which reads the
 * kernel's removable flags.
 */
#include "base/disk_roots.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace ShareCode {

namespace {

constexpr std::array kPseudoTypes = {
    "proc",       "sysfs",    "devtmpfs",  "devpts",          "cgroup",      "cgroup2",
    "securityfs", "pstore",   "bpf",       "debugfs",         "tracefs",     "mqueue",
    "hugetlbfs",  "configfs", "fusectl",   "autofs",          "binfmt_misc", "efivarfs",
    "rpc_pipefs", "nsfs",     "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
constexpr std::array kRemoteTypes = {"nfs",        "nfs4",  "cifs",       "smb3",      "smbfs",
                                     "9p",         "afs",   "ceph",       "glusterfs", "sshfs",
                                     "fuse.sshfs", "davfs", "fuse.rclone"};
constexpr std::array kCdromTypes = {"iso9660", "udf"};
constexpr std::array kRamTypes = {"tmpfs", "ramfs"};
constexpr std::array kRuntimeFolders = {"/run", "/dev", "/sys", "/proc"};

template <size_t N>
bool In(const std::array<const char*, N>& list, const std::string& value) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

// mountinfo writes blanks, tabs, line feeds and backslashes as "\ooo".
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, so "/mnt/a\040b" becomes
        // "/mnt/a b"; a lone backslash or one with fewer digits is copied as it is.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool UnderFolder(const std::string& path, const char* folder) {
    const std::string f = folder;
    // "/run" matches "/run" and "/run/user" but not "/running".
    return path == f ||
           (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
}

DiskRootType TypeOf(const std::string& fsType, const std::string& source,
                    bool (*removable)(const std::string&)) {
    // The checks run in this order. An nfs-prefixed type is Remote before any device test, and
    // only /dev/ sources reach the removable callback, which may be null. "/dev/sr0" with an
    // otherwise unlisted type is a Cdrom.
    if (In(kRemoteTypes, fsType) || fsType.rfind("nfs", 0) == 0) return DiskRootType::Remote;
    if (In(kCdromTypes, fsType)) return DiskRootType::Cdrom;
    if (In(kRamTypes, fsType)) return DiskRootType::Ramdisk;
    if (source.rfind("/dev/", 0) == 0) {
        const std::string device = source.substr(5);
        if (device.rfind("sr", 0) == 0) return DiskRootType::Cdrom;
        if (removable && removable(device)) return DiskRootType::Removable;
        return DiskRootType::Fixed;
    }
    return DiskRootType::Unknown;
}

bool ReadSysFlag(const std::string& path) {
    std::ifstream in(path);
    char c = 0;
    // True only when the file opens and its first character is '1'.
    return in && in.get(c) && c == '1';
}

bool IsRemovableDevice(const std::string& device) {
    // A name with a slash, such as "mapper/x" from "/dev/mapper/x", is never looked up and counts
    // as not removable.
    if (device.empty() || device.find('/') != std::string::npos) return false;
    // A partition's folder sits inside its disk's folder.
    return ReadSysFlag("/sys/class/block/" + device + "/removable") ||
           ReadSysFlag("/sys/class/block/" + device + "/../removable");
}

}  // namespace

std::vector<DiskRoot> ParseMountInfo(std::string_view text,
                                     bool (*removable)(const std::string& device)) {
    std::vector<DiskRoot> roots;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        bool separator = false;
        std::vector<std::string> after;
        // Fields split on whitespace; the first "-" ends the optional fields, and any later "-" is
        // kept as data.
        while (fields >> field) {
            if (!separator && field == "-") {
                separator = true;
            } else {
                (separator ? after : before).push_back(field);
            }
        }
        // The mount point must be at index 4 before the separator, with the type and source after
        // it; shorter lines are skipped.
        if (!separator || before.size() < 5 || after.size() < 2) continue;
        DiskRoot root;
        root.mountPoint = Unescape(before[4]);
        root.fsType = after[0];
        root.source = Unescape(after[1]);
        if (In(kPseudoTypes, root.fsType)) continue;
        if (In(kRamTypes, root.fsType) &&
            std::any_of(kRuntimeFolders.begin(), kRuntimeFolders.end(),
                        [&](const char* f) { return UnderFolder(root.mountPoint, f); })) {
            continue;
        }
        if (UnderFolder(root.mountPoint, "/proc") || UnderFolder(root.mountPoint, "/sys")) {
            continue;
        }
        root.type = TypeOf(root.fsType, root.source, removable);
        // "/mnt/usb" becomes "/mnt/usb/" and "/" stays as it is, so repeated mount points compare
        // in one form.
        if (root.mountPoint.empty() || root.mountPoint.back() != '/') root.mountPoint += '/';
        auto same = std::find_if(roots.begin(), roots.end(), [&](const DiskRoot& r) {
            return r.mountPoint == root.mountPoint;
        });
        // A repeated mount point overwrites the earlier entry in place: it keeps the first
        // position but takes the last line's data.
        if (same != roots.end()) {
            *same = root;
        } else {
            roots.push_back(root);
        }
    }
    return roots;
}

std::vector<DiskRoot> ReadDiskRoots() {
    std::ifstream in("/proc/self/mountinfo");
    // An unreadable table yields no drives rather than an error.
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str(), &IsRemovableDevice);
}

}  // namespace ShareCode
