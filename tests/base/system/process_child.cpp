// A child program for the process tests.
//   echo ARGS...   prints each argument as "<bytes>:<argument>" on its own line
//   exit N         ends with exit code N
//   cat            copies standard input to standard output
//   wait           waits until a signal ends it
//   stubborn       ignores SIGTERM, says "ready", then waits like "wait"
//   stderr TEXT    writes TEXT to standard error

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void WaitForSignal() {
    while (true) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 100;
    }
    const std::string mode = argv[1];
    if (mode == "echo") {
        for (int i = 2; i < argc; ++i) {
            std::printf("%zu:%s\n", std::strlen(argv[i]), argv[i]);
        }
        return 0;
    }
    if (mode == "exit" && argc == 3) {
        return std::atoi(argv[2]);
    }
    if (mode == "cat") {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
            if (::write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) != n) {
                return 2;
            }
        }
        return 0;
    }
    if (mode == "stderr" && argc == 3) {
        std::fprintf(stderr, "%s", argv[2]);
        return 0;
    }
    if (mode == "wait") {
        WaitForSignal();
    }
    if (mode == "stubborn") {
        ::signal(SIGTERM, SIG_IGN);
        std::printf("ready\n");
        std::fflush(stdout);
        WaitForSignal();
    }
    return 101;
}
