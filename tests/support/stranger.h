#pragma once

// Runs code or a program as a user the system does not know: a uid without
// a passwd entry and no supplementary groups, as a container started with
// "--user N" has. Only root may switch; tests skip elsewhere.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace fhtest {

// A uid (and the gid of the same number) that no passwd or group entry
// names; nothing when this process cannot switch to one.
std::optional<uid_t> StrangerUid();

// Runs `work` in a forked child as `uid`, in the folder `workDir`, with the
// environment `env` alone ("NAME=value" entries); returns what `work`
// returned, or nothing when the child could not switch or did not end
// normally. The child must not need other threads of this process.
std::optional<std::string> RunAsStranger(uid_t uid, const std::string& workDir,
                                         const std::vector<std::string>& env,
                                         const std::function<std::string()>& work);

// Whether `uid` may run the program at `path`: a build inside a folder
// only its owner may enter (a home of mode 0700) is out of its reach.
bool StrangerCanRun(uid_t uid, const std::string& path);

// A program started as `uid` in `workDir`, with exactly the environment
// `env`; its standard output and error go into the two files. Killed (and
// reaped) when the object goes.
class StrangerProcess {
public:
    StrangerProcess(uid_t uid, const std::string& workDir, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& outputFile,
                    const std::string& errorFile);
    ~StrangerProcess();
    StrangerProcess(const StrangerProcess&) = delete;
    StrangerProcess& operator=(const StrangerProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;
    // The raw wait status once the child has ended within the time.
    std::optional<int> WaitStatus(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    platform::UniqueFd m_exited;  // readable once the child has ended
    std::optional<int> m_status;
};

}  // namespace fhtest
