/*
 * Decides whether this user may replace a program folder, finds unused hidden names beside it,
 * swaps two folders by name and removes what a killed updater left behind. FreeNameBeside builds
 * names of the shape ".<name>.<tag>-<pid>-<n>", and RemoveLeftoversBeside reads the pid back out
 * of exactly that shape through PidInName, so the two must keep the same layout. SwapFolders takes
 * its parking name from FreeNameBeside in its three-rename fallback. RemoveFolder restores owner
 * permissions through a tree before deleting it.
 */
#include "programs/voup/program_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace voup {

namespace {

namespace fs = std::filesystem;

// The process id in a name "<stem><pid>-<n>"; 0 when there is none.
pid_t PidInName(const std::string& name, const std::string& stem) {
    // rfind at position 0 is a prefix test, so only names that start with the stem are considered.
    if (name.rfind(stem, 0) != 0) return 0;
    const char* first = name.data() + stem.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    // The digits must be followed by '-' and more text: with stem ".app.new-", the name
    // ".app.new-4312-0" gives 4312, while ".app.new-4312" and ".app.new-x-0" give 0.
    if (error != std::errc() || end == first || end == last || *end != '-') return 0;
    return pid;
}

bool IsRunning(pid_t pid) {
    // Signal 0 only probes; EPERM means a process with that pid exists under another user, so it
    // still counts as running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool OwnedAndWritable(const fs::path& folder) {
    struct stat info {};
    // lstat rather than stat, so a symlink pointing at a folder is not taken for the folder
    // itself.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // The owner's write bit as well: access() grants root everything.
    return info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) != 0 &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool IsUserWritableFolder(const std::string& folder) {
    const fs::path path(folder);
    // The parent must qualify too, because renames beside the folder write into the parent.
    return OwnedAndWritable(path) && OwnedAndWritable(path.parent_path());
}

std::string FreeNameBeside(const std::string& folder, const std::string& tag) {
    const fs::path path(folder);
    // Named parts: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal +
    // a temporary string.
    const std::string name = path.filename().string();
    // The pid marks which process reserved the name, which is how RemoveLeftoversBeside tells
    // stale names from live ones.
    const std::string pid = std::to_string(::getpid());
    const std::string stem = "." + name + "." + tag + "-" + pid;
    // Counts n up until lstat reports ENOENT; for folder /opt/app, tag "new" and pid 77, it tries
    // /opt/.app.new-77-0, then /opt/.app.new-77-1, and so on.
    for (int n = 0;; ++n) {
        const fs::path candidate = path.parent_path() / (stem + "-" + std::to_string(n));
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) return candidate.string();
    }
}

bool SwapFolders(const std::string& first, const std::string& second) {
    // RENAME_EXCHANGE swaps both names in one step, so at no moment is either name missing.
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    // Only an unsupported exchange (EINVAL from the file system, ENOSYS from the kernel) falls
    // back to three renames; any other failure is returned as false.
    if (errno != EINVAL && errno != ENOSYS) return false;
    const std::string parked = FreeNameBeside(first, "swap");
    if (::rename(first.c_str(), parked.c_str()) != 0) return false;
    // When second cannot be moved into place, the parked first is moved back, so both names are as
    // they were before.
    if (::rename(second.c_str(), first.c_str()) != 0) {
        ::rename(parked.c_str(), first.c_str());
        return false;
    }
    if (::rename(parked.c_str(), second.c_str()) != 0) {
        // Both are still whole; put the first back where it was.
        ::rename(first.c_str(), second.c_str());
        ::rename(parked.c_str(), first.c_str());
        return false;
    }
    return true;
}

int RemoveLeftoversBeside(const std::string& folder) {
    const fs::path path(folder);
    std::error_code error;
    // Leftovers are only looked for while the folder itself exists, so a copy parked during a swap
    // is never removed as the last one.
    if (!fs::is_directory(path, error)) return 0;
    const std::string name = path.filename().string();
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        for (const char* tag : {".new-", ".swap-"}) {
            const pid_t pid = PidInName(entry, "." + name + tag);
            // Skips names without a pid, names of this process and names of a process that still
            // runs.
            if (pid <= 0 || pid == ::getpid() || IsRunning(pid)) continue;
            // Only real folders are collected, never a symlink whose name matches the pattern.
            if (it->is_directory(error) && !it->is_symlink(error)) leftovers.push_back(it->path());
        }
    }
    // Removal waits until the directory walk is over, so deletions do not disturb the iterator.
    for (const fs::path& leftover : leftovers) RemoveFolder(leftover.string());
    return static_cast<int>(leftovers.size());
}

void RemoveFolder(const std::string& folder) {
    std::error_code error, walk;
    // Owner rwx is added to the top folder before the walk, so the walk can list it even when its
    // mode denied reading.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(folder, walk), end; !walk && it != end;
         it.increment(walk)) {
        // Each folder gets its permissions when visited, before the next increment descends into
        // it, so nested folders become listable and deletable in time for remove_all.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(folder, error);
}

}  // namespace voup
