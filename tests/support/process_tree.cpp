/*
 * Finds processes by parentage. ChildrenByParent reads every /proc/PID/stat into a
 * parent-to-children map, and Below walks that map from a root, skipping chosen subtrees.
 * ChildSubreaper keeps orphans inside this process's tree so that LeftBehind can still reach them.
 * MainThreadEnded and LockHeld check a single process or lock file directly.
 */
#include "tests/support/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/unique_fd.h"

namespace fhtest {

namespace {

// Parent of every living process.
std::multimap<pid_t, pid_t> ChildrenByParent() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        // Only entries whose whole name is a positive number are processes.
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream in("/proc/" + std::string(item->d_name) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (comm) state ppid ...": the name may hold spaces and ')'.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) continue;
        std::istringstream rest(stat.substr(nameEnd + 1));
        char state = 0;
        long parent = 0;
        // The first two fields after the name are state and parent. Zombie ('Z') and dead ('X')
        // processes are left out, so they never count as living.
        if (!(rest >> state >> parent) || state == 'Z' || state == 'X') continue;
        children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

// Depth-first walk with an explicit stack. A child listed in `kept` is skipped along with
// everything below it. The root itself is never in the result.
std::vector<pid_t> Below(const std::multimap<pid_t, pid_t>& children, pid_t root,
                         const std::vector<pid_t>& kept) {
    std::vector<pid_t> found;
    std::vector<pid_t> open{root};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (std::find(kept.begin(), kept.end(), it->second) != kept.end()) continue;
            found.push_back(it->second);
            open.push_back(it->second);
        }
    }
    return found;
}

}  // namespace

std::vector<pid_t> Descendants(pid_t root) {
    return Below(ChildrenByParent(), root, {});
}

std::vector<pid_t> LeftBehind(const std::vector<pid_t>& kept) {
    return Below(ChildrenByParent(), getpid(), kept);
}

ChildSubreaper::ChildSubreaper() {
    // m_active records whether the call succeeded, so the destructor only turns off what was
    // turned on.
    m_active = prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) == 0;
}

ChildSubreaper::~ChildSubreaper() {
    if (m_active) prctl(PR_SET_CHILD_SUBREAPER, 0L, 0L, 0L, 0L);
}

bool MainThreadEnded(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');
    // An unreadable stat file gives an empty line, so a process already reaped counts as ended.
    if (name == std::string::npos || name + 2 >= stat.size()) return true;  // reaped
    // The state letter comes right after the ") " that closes the name.
    const char state = stat[name + 2];
    return state == 'Z' || state == 'X';
}

bool LockHeld(const std::filesystem::path& path) {
    const platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    // A file that cannot be opened counts as not held. flock on this new open file fails without
    // blocking while another open file holds the lock.
    return fd.Valid() && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

}  // namespace fhtest
