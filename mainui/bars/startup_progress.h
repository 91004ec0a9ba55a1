#pragma once

// Where the caption reports the program's start-up progress: the start-up
// pipe for a splash client in the program, a recorder in tests.

#include <string>

namespace mainui {

class IStartupProgress {
public:
    virtual ~IStartupProgress() = default;
    virtual void SendState(const std::string& text) = 0;  // UTF-8
    virtual void SendProgress(int percent) = 0;
    virtual void SendExit() = 0;
};

// The process's start-up pipe (created on first use).
IStartupProgress& ProgramStartupProgress();

}  // namespace mainui
