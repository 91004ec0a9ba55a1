/*
 * Sends the caption's start-up reports on to the process's start-up pipe, through one PipeProgress
 * that is created on the first call and shared by every later caller.
 */
#include "mainui/bars/startup_progress.h"

#include "app/startup/startup_pipe.h"

namespace mainui {

namespace {

class PipeProgress final : public IStartupProgress {
public:
    void SendState(const std::string& text) override { GetStartupPipe().SendState(text); }
    void SendProgress(int percent) override { GetStartupPipe().SendProgress(percent); }
    void SendExit() override { GetStartupPipe().SendExit(); }
};

}  // namespace

IStartupProgress& ProgramStartupProgress() {
    static PipeProgress progress;
    return progress;
}

}  // namespace mainui
