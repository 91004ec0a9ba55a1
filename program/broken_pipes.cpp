/*
 * Installs an empty SIGPIPE handler with SA_RESTART, so writes to a closed reader return EPIPE.
 */
#include "program/broken_pipes.h"

#include <csignal>

namespace {

void OnBrokenPipe(int) {}

}  // namespace

void KeepBrokenPipesFromEndingTheProgram() {
    struct sigaction action {};
    action.sa_handler = &OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}
