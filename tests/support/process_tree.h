#pragma once

// The processes a test started and everything they started in turn, found
// by parentage in /proc rather than by an environment entry (which any
// program those processes talk to may carry as well).

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace fhtest {

// The living processes below `root`: its children, their children, and so
// on (ended ones not yet reaped do not count).
std::vector<pid_t> Descendants(pid_t root);

// The living processes below this one, apart from `kept` and what is below
// them: with a ChildSubreaper in place, what the programs a test ran left
// behind after they ended.
std::vector<pid_t> LeftBehind(const std::vector<pid_t>& kept);

// Whether the main thread of `pid` has ended (or the process was reaped):
// a process stays while a thread that a share holds has not been let go.
bool MainThreadEnded(pid_t pid);

// Whether another process holds the lock file at `path`.
bool LockHeld(const std::filesystem::path& path);

// Makes this process the reaper of orphans below it while the object
// lives, so that a process whose parent has ended stays in this process's
// tree instead of moving to init.
class ChildSubreaper {
public:
    ChildSubreaper();
    ~ChildSubreaper();
    ChildSubreaper(const ChildSubreaper&) = delete;
    ChildSubreaper& operator=(const ChildSubreaper&) = delete;

    bool Active() const { return m_active; }

private:
    bool m_active = false;
};

}  // namespace fhtest
