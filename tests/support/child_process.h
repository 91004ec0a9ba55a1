#pragma once

// A child process for tests that run a program of the project: its
// environment is this process's with changes, its standard output can be
// read line by line, and it is killed (and reaped) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace fhtest {

class ChildProcess {
public:
    struct Options {
        // "NAME=value" sets, a bare "NAME" removes.
        std::vector<std::string> env;
        // Non-empty: standard error goes into this file.
        std::string errorFile;
        // Standard output into a pipe, for WaitForLine.
        bool captureOutput = false;
        // Non-empty (and no captureOutput): standard output goes into this file.
        std::string outputFile;
    };

    ChildProcess(const std::vector<std::string>& args, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;

    // Reads the captured output until `line` comes whole or the output ends.
    bool WaitForLine(const std::string& line);
    // Reads the captured output until one of `lines` comes: that one, or
    // empty when the output ends first.
    std::string WaitForOneOf(const std::vector<std::string>& lines);
    // Stops reading the captured output, as a reader that went (`| head -1`):
    // the child's writes into it fail from now on.
    void CloseOutput() { m_output.Reset(); }
    // The raw wait status once the child has ended within the time.
    std::optional<int> WaitStatus(std::chrono::milliseconds limit);
    // The exit code once the child has ended within the time; nothing when
    // it still runs or a signal ended it.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    platform::UniqueFd m_exited;  // readable once the child has ended
    platform::UniqueFd m_output;
    std::optional<int> m_status;
};

}  // namespace fhtest
