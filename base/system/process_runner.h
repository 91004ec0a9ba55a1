#pragma once

// Handle holders, named pipes and child processes over the platform handles.
// A child starts from an argument vector, never through a shell: every
// argument reaches it as one piece, whatever blanks or quotes it holds.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel_handle.h"

namespace ShareCode {

using platform::HANDLE;

// Result codes of the start operations.
constexpr int kRunStarted = 0;
constexpr int kRunFailed = -22;
constexpr int kRunNotFound = -23;

// Owns one handle and closes it when it goes.
class CHandleHolder {
public:
    CHandleHolder() = default;
    explicit CHandleHolder(HANDLE handle) : m_handle(handle) {}
    ~CHandleHolder() { Close(); }
    CHandleHolder(CHandleHolder&& other) noexcept;
    CHandleHolder& operator=(CHandleHolder&& other) noexcept;
    CHandleHolder(const CHandleHolder&) = delete;
    CHandleHolder& operator=(const CHandleHolder&) = delete;

    HANDLE Get() const { return m_handle; }
    // Closes the handle unless it is INVALID_HANDLE_VALUE (or null); the
    // holder then holds INVALID_HANDLE_VALUE.
    void Close();
    // Closes the held handle and takes `handle`.
    void Reset(HANDLE handle);

private:
    HANDLE m_handle = platform::INVALID_HANDLE_VALUE;
};

// Pipe open and mode flags that mean something here; the others are accepted
// and have no effect (access is always both ways, bytes only, local only).
constexpr uint32_t FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;
constexpr uint32_t PIPE_ACCESS_DUPLEX = 0x00000003;
constexpr uint32_t WRITE_DAC = 0x00040000;
constexpr uint32_t PIPE_TYPE_BYTE = 0;
constexpr uint32_t PIPE_READMODE_BYTE = 0;
constexpr uint32_t PIPE_WAIT = 0;
constexpr uint32_t PIPE_REJECT_REMOTE_CLIENTS = 0x00000008;

// The socket path of a pipe name, in the program's runtime folder
// (GetProgramRuntimeDir); the "\\.\pipe\" prefix is dropped. Empty for a
// name that would leave that folder, or without a runtime folder.
std::string PipePath(const std::wstring& name);

// Stores the server end of the named pipe in `holder`, INVALID_HANDLE_VALUE
// on failure. With FILE_FLAG_FIRST_PIPE_INSTANCE a name that another server
// already serves is refused. Clients connect with ConnectNamedPipeClient
// (platform/named_pipe.h) at PipePath(name).
void CreateNamedPipeHolder(CHandleHolder& holder, const std::wstring& name, uint32_t openMode,
                           uint32_t pipeMode, uint32_t maxInstances, uint32_t outBufferSize,
                           uint32_t inBufferSize, uint32_t defaultTimeout,
                           const void* securityAttributes);

// A null handle gives true. A handle that is not signalled at once gives false
// and is kept; a signalled one is closed, set to null and gives true.
bool CloseHandleIfSignalled(HANDLE& handle);
// Waits for a non-null handle without limit and closes it; the handle is null
// afterwards in every case.
void WaitAndCloseHandle(HANDLE& handle);

class CProcessRunner {
public:
    // How long the destructor lets a child that still runs go on before it
    // ends it.
    static constexpr uint32_t kDefaultDestroyWaitMs = 10000;

    CProcessRunner() = default;
    // Waits for a child that still runs (see SetDestroyWait), then ends it.
    virtual ~CProcessRunner();
    CProcessRunner(const CProcessRunner&) = delete;
    CProcessRunner& operator=(const CProcessRunner&) = delete;

    // Standard input, and standard output and error, of a child started with
    // RunProcess; INVALID_HANDLE_VALUE (the default) gives it /dev/null. The
    // handles stay the caller's.
    CProcessRunner& SetStdInput(HANDLE handle);
    CProcessRunner& SetStdOutput(HANDLE handle);
    CProcessRunner& SetDestroyWait(uint32_t milliseconds);

    // Opens the program: an executable file runs with the arguments (and the
    // parent's standard streams); a document or folder opens in the user's
    // application for it (xdg-open). `hidden` has no meaning here.
    int RunShell(const std::wstring& program, const std::vector<std::wstring>& arguments,
                 bool hidden);
    // Runs the program with the arguments and the standard streams set above.
    int RunProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                   bool hidden);

    // No process: true. Otherwise waits without limit, or not at all; true
    // with the exit code once the child has ended.
    bool Wait(bool withoutLimit, uint32_t* exitCode);
    bool WaitFor(uint32_t milliseconds, uint32_t* exitCode);
    // No process: true. Ends the child (SIGTERM, then SIGKILL); its exit code
    // then reads 1.
    bool Terminate();

    // The program and its arguments joined by blanks: for showing only.
    const std::wstring& GetCommandLine() const { return m_commandLine; }
    HANDLE GetProcess() const { return m_process; }
    int GetProcessId() const;

private:
    int Start(const std::wstring& program, const std::vector<std::wstring>& arguments, HANDLE in,
              HANDLE out, HANDLE err, size_t lengthLimit, bool joinProgram);
    void CloseProcess();

    std::wstring m_commandLine;
    HANDLE m_stdInput = platform::INVALID_HANDLE_VALUE;
    HANDLE m_stdOutput = platform::INVALID_HANDLE_VALUE;
    HANDLE m_process = nullptr;
    uint32_t m_destroyWaitMs = kDefaultDestroyWaitMs;
};

}  // namespace ShareCode
