// spawn_parent_helper PID_FILE ends|outlives
//
// Starts "sleep 300" through SpawnProcess (ending with its parent or not),
// writes the sleeper's pid into PID_FILE, prints "ready" and waits to be
// killed.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    platform::SpawnRequest request;
    request.program = "sleep";
    request.arguments = {"300"};
    request.stdInput = platform::INVALID_HANDLE_VALUE;
    request.stdOutput = platform::INVALID_HANDLE_VALUE;
    request.endWithParent = std::string(argv[2]) == "ends";
    platform::HANDLE process = nullptr;
    if (platform::SpawnProcess(request, &process) != 0) {
        return 1;
    }
    std::ofstream(argv[1]) << platform::GetProcessId(process) << "\n";
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
