/*
 * Handle ownership, named pipes over local sockets and child processes on top of the platform
 * layer. CHandleHolder closes its one handle on reset, move-assignment or destruction.
 * CreateNamedPipeHolder maps a pipe name to a socket path with PipePath and puts the server end
 * into a holder. CProcessRunner spawns from the argument vector through platform::SpawnProcess,
 * builds a joined command line only for length checks and display, and keeps one child handle. A
 * new start closes the earlier child's handle without waiting for it, while destruction waits up
 * to m_destroyWaitMs, then terminates and closes.
 */
#include "base/system/process_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/system/system_folders.h"
#include "platform/named_pipe.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

constexpr size_t kShellLimit = 8193;
constexpr size_t kProcessLimit = 32767;
constexpr uint32_t kTerminateGraceMs = 500;
// The Windows-style prefix that PipePath strips from names.
constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
    std::wstring joined;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            joined += L' ';
        }
        joined += arguments[i];
    }
    return joined;
}

std::vector<std::string> ToUtf8(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> out;
    out.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
        out.push_back(platform::WideToUtf8(argument));
    }
    return out;
}

// ENOENT or ENOTDIR mean the program path leads to no file; any other non-zero errno is a general
// failure.
int ResultOf(int error) {
    if (error == 0) {
        return kRunStarted;
    }
    return error == ENOENT || error == ENOTDIR ? kRunNotFound : kRunFailed;
}

}  // namespace

// CHandleHolder

CHandleHolder::CHandleHolder(CHandleHolder&& other) noexcept
    : m_handle(std::exchange(other.m_handle, platform::INVALID_HANDLE_VALUE)) {}

CHandleHolder& CHandleHolder::operator=(CHandleHolder&& other) noexcept {
    if (this != &other) {
        // The source is left holding INVALID_HANDLE_VALUE, so its destructor closes nothing.
        Reset(std::exchange(other.m_handle, platform::INVALID_HANDLE_VALUE));
    }
    return *this;
}

void CHandleHolder::Close() {
    // Both INVALID_HANDLE_VALUE and null count as no handle and are never closed.
    if (m_handle != platform::INVALID_HANDLE_VALUE && m_handle != nullptr) {
        platform::CloseHandle(m_handle);
    }
    m_handle = platform::INVALID_HANDLE_VALUE;
}

void CHandleHolder::Reset(HANDLE handle) {
    Close();
    m_handle = handle;
}

// Named pipes and handles

std::string PipePath(const std::wstring& name) {
    std::wstring base = name;
    // rfind at position 0 tests for a prefix, and only one copy of it is removed.
    if (base.rfind(kPipePrefix, 0) == 0) {
        base.erase(0, std::char_traits<wchar_t>::length(kPipePrefix));
    }
    // Names that are empty, . or .., or that hold '/' or a NUL are refused, so the result names
    // one entry directly in the runtime folder; \\.\pipe\app gives the folder joined with app as
    // they stand.
    if (base.empty() || base == L"." || base == L".." || base.find(L'/') != std::wstring::npos ||
        base.find(L'\0') != std::wstring::npos) {
        return {};
    }
    const std::wstring folder = GetProgramRuntimeDir();
    return folder.empty() ? std::string() : platform::WideToUtf8(folder + base);
}

void CreateNamedPipeHolder(CHandleHolder& holder, const std::wstring& name, uint32_t openMode,
                           uint32_t pipeMode, uint32_t maxInstances, uint32_t outBufferSize,
                           uint32_t inBufferSize, uint32_t defaultTimeout,
                           const void* securityAttributes) {
    // Sockets are local and byte streams whatever the mode asks; buffer sizes
    // and time-out are the system's; the socket is the user's alone.
    (void)pipeMode;
    (void)maxInstances;
    (void)outBufferSize;
    (void)inBufferSize;
    (void)defaultTimeout;
    (void)securityAttributes;
    const std::string path = PipePath(name);
    if (path.empty()) {
        // The holder is reset on failure too, so an earlier handle in it is closed and cannot pass
        // for the new pipe.
        holder.Reset(platform::INVALID_HANDLE_VALUE);
        return;
    }
    // Only this bit of openMode is read.
    const bool first = (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0;
    holder.Reset(platform::CreateNamedPipeServer(path, first, nullptr));
}

bool CloseHandleIfSignalled(HANDLE& handle) {
    if (handle == nullptr) {
        return true;
    }
    // A zero wait only polls; an unsignalled handle stays open for a later call.
    if (platform::WaitForSingleObject(handle, 0) != platform::WAIT_OBJECT_0) {
        return false;
    }
    platform::CloseHandle(handle);
    handle = nullptr;
    return true;
}

void WaitAndCloseHandle(HANDLE& handle) {
    if (handle != nullptr) {
        platform::WaitForSingleObject(handle, platform::INFINITE);
        platform::CloseHandle(handle);
    }
    handle = nullptr;
}

// CProcessRunner

CProcessRunner::~CProcessRunner() {
    if (m_process == nullptr) {
        return;
    }
    // A child that hangs must not hang the program's shut-down.
    if (!WaitFor(m_destroyWaitMs, nullptr)) {
        Terminate();
    }
    // The handle is closed whether the wait or the termination succeeded.
    CloseProcess();
}

CProcessRunner& CProcessRunner::SetStdInput(HANDLE handle) {
    m_stdInput = handle;
    return *this;
}

CProcessRunner& CProcessRunner::SetStdOutput(HANDLE handle) {
    m_stdOutput = handle;
    return *this;
}

CProcessRunner& CProcessRunner::SetDestroyWait(uint32_t milliseconds) {
    m_destroyWaitMs = milliseconds;
    return *this;
}

int CProcessRunner::GetProcessId() const {
    return platform::GetProcessId(m_process);
}

void CProcessRunner::CloseProcess() {
    if (m_process != nullptr) {
        platform::CloseHandle(m_process);
        m_process = nullptr;
    }
}

int CProcessRunner::Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          HANDLE in, HANDLE out, HANDLE err, size_t lengthLimit, bool joinProgram) {
    // RunProcess joins the program in front, while RunShell's line holds only the arguments;
    // program ls with -l and /tmp gives ls -l /tmp or -l /tmp.
    std::wstring commandLine = JoinArguments(arguments);
    if (joinProgram) {
        commandLine = arguments.empty() ? program : program + L" " + commandLine;
    }
    // The Windows length rules, counted with the separating blank after the
    // last piece.
    if (commandLine.size() + (joinProgram ? 0 : 1) > lengthLimit) {
        // Worked number: RunShell passes 8192, and one is added for the blank, so its joined
        // arguments may have at most 8191 characters; RunProcess counts the program against 32767
        // with nothing added.
        return kRunFailed;
    }
    // The line is stored and the old handle closed before spawning, so a failed spawn leaves the
    // new text and a null m_process.
    m_commandLine = commandLine;
    CloseProcess();

    platform::SpawnRequest request;
    request.program = platform::WideToUtf8(program);
    // The joined line is not what runs: the program and the argument vector are handed over
    // separately.
    request.arguments = ToUtf8(arguments);
    request.stdInput = in;
    request.stdOutput = out;
    request.stdError = err;
    HANDLE process = nullptr;
    const int error = platform::SpawnProcess(request, &process);
    if (error != 0) {
        return ResultOf(error);
    }
    m_process = process;
    return kRunStarted;
}

int CProcessRunner::RunShell(const std::wstring& program,
                             const std::vector<std::wstring>& arguments, bool hidden) {
    (void)hidden;  // no console windows here
    const std::string path = platform::WideToUtf8(program);
    // Only a name holding '/' is checked on disk; a bare name goes to Start as it is.
    if (path.find('/') != std::string::npos) {
        struct stat info {};
        // A path stat cannot reach is not found, and nothing starts.
        if (::stat(path.c_str(), &info) != 0) {
            return kRunNotFound;
        }
        if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) {
            // A document or folder: the user's application for it opens it.
            if (JoinArguments(arguments).size() + 1 >= kShellLimit) {
                // Here the limit is 8193 including the blank, so the joined arguments must stay
                // below 8192 characters.
                return kRunFailed;
            }
            // xdg-open receives only the path; the arguments count toward the length test above
            // and become the shown command line.
            const int result =
                Start(L"xdg-open", {program}, nullptr, nullptr, nullptr, kShellLimit - 1, false);
            m_commandLine = JoinArguments(arguments);
            // Start cannot report this document as missing, since stat found it, so not-found is
            // turned into a general failure.
            return result == kRunNotFound ? kRunFailed : result;
        }
    }
    return Start(program, arguments, nullptr, nullptr, nullptr, kShellLimit - 1, false);
}

int CProcessRunner::RunProcess(const std::wstring& program,
                               const std::vector<std::wstring>& arguments, bool hidden) {
    (void)hidden;
    // Standard error gets the same handle as standard output, so both streams of the child share
    // it.
    return Start(program, arguments, m_stdInput, m_stdOutput, m_stdOutput, kProcessLimit, true);
}

bool CProcessRunner::Wait(bool withoutLimit, uint32_t* exitCode) {
    // false polls once: true only if the child has already ended.
    return WaitFor(withoutLimit ? platform::INFINITE : 0, exitCode);
}

bool CProcessRunner::WaitFor(uint32_t milliseconds, uint32_t* exitCode) {
    if (m_process == nullptr) {
        return true;
    }
    // A time-out, or an ended child whose exit code cannot be read, gives false; the handle stays
    // open either way, so a later wait can try again.
    if (platform::WaitForSingleObject(m_process, milliseconds) != platform::WAIT_OBJECT_0) {
        return false;
    }
    platform::DWORD code = 0;
    if (!platform::GetExitCodeProcess(m_process, &code)) {
        return false;
    }
    if (exitCode != nullptr) {
        *exitCode = code;
    }
    return true;
}

bool CProcessRunner::Terminate() {
    if (m_process == nullptr) {
        return true;
    }
    // Passes kTerminateGraceMs, 500 ms, as the grace time; the handle is kept, so the exit code
    // can still be read afterwards.
    return platform::TerminateProcess(m_process, 1, kTerminateGraceMs);
}

}  // namespace ShareCode
