#pragma once

// Child processes. A child starts from an argument vector (vfork and execve
// with a few async-signal-safe steps between them), never through a shell, so spaces, quotes and
// other special characters in an argument reach the child unchanged. The process handle is a kernel
// handle (kernel_handle.h): it is signalled when the child has ended, and closing it leaves the
// child running.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel_handle.h"

namespace platform {

constexpr DWORD STILL_ACTIVE = 259;

struct SpawnRequest {
    // A path, or a bare name looked up in PATH.
    std::string program;
    // The child's argv[0] when it must differ from `program`.
    std::optional<std::string> argv0;
    // The arguments after argv[0].
    std::vector<std::string> arguments;
    // Standard streams: a handle whose descriptor the child gets, null for
    // the parent's own stream, INVALID_HANDLE_VALUE for /dev/null.
    HANDLE stdInput = nullptr;
    HANDLE stdOutput = nullptr;
    HANDLE stdError = nullptr;
    // The child is killed (SIGKILL) when the parent ends in any way, a kill
    // included; the kernel ties this to the thread that started the child,
    // so start such children from threads that outlive them. False only for
    // programs meant to outlive us (the updater, the crash uploader).
    bool endWithParent = true;
    // The child's address-space limit (RLIMIT_AS) in bytes, set between fork
    // and exec so it holds from the child's first instruction; 0 keeps ours.
    // It only ever lowers the limit the child would inherit.
    uint64_t addressSpaceLimit = 0;
};

// 0 with the new process handle in `process`, or the errno of the failure:
// ENOENT when the program does not exist, EACCES when it cannot be run,
// EBADF when a stream handle is not live. Only the three standard streams
// reach the child; every other descriptor stays with the parent, and the
// child starts with default signal handling.
int SpawnProcess(const SpawnRequest& request, HANDLE* process);

// STILL_ACTIVE while the child runs; its exit status once it has ended; the
// code given to TerminateProcess when that ended it; 128 + the signal number
// when another signal ended it. False for a handle that is not a process.
bool GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// How a child ended: the exit status it gave or the signal that ended it.
// Unlike the exit code, a signal stays apart from an exit status of 128 + N.
struct ProcessEnd {
    enum class How { Running, Exited, Signalled, Unknown };
    How how = How::Running;
    // The exit status (Exited) or the signal number (Signalled); 0 otherwise.
    int value = 0;
};

// Running while the child runs; then how it really ended, also when
// TerminateProcess ended it; Unknown when its status was collected elsewhere.
// False for a handle that is not a process.
bool GetProcessEnd(HANDLE process, ProcessEnd* end);

// Asks the child to end (SIGTERM), waits up to `graceMs`, then kills it
// (SIGKILL) and waits for it. True once the child has ended; a child that had
// already ended keeps its own exit code.
bool TerminateProcess(HANDLE process, DWORD exitCode, DWORD graceMs = 500);

// The child's process id, or 0.
int GetProcessId(HANDLE process);

}  // namespace platform
