#include "base/system/single_exe.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "base/system/debug_sink.h"
#include "base/system/system_folders.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

constexpr char kActivateRequest[] = "activate";
constexpr char kRaised[] = "1";
constexpr char kNotRaised[] = "0";
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// How long the first copy may take to answer once it has the request.
constexpr uint32_t kAnswerTimeoutMs = 2000;

// The mutex name as a file name: no separators, nothing hidden.
std::string FileNameOf(const std::wstring& name) {
    std::string out = platform::WideToUtf8(name);
    for (char& c : out) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (!out.empty() && out[0] == '.') {
        out[0] = '_';
    }
    return out;
}

void Log(const std::wstring& text) {
    DebugOutput(L"CSingleExe: " + text + L"\n");
}

}  // namespace

CSingleExe::CSingleExe() {
    Init();
}

CSingleExe::CSingleExe(const std::wstring& mutexName, const std::wstring& windowClass,
                       const std::wstring& windowTitle) {
    Init();
    SetMutexName(mutexName);
    SetWindowClass(windowClass);
    SetWindowTitle(windowTitle);
}

CSingleExe::~CSingleExe() {
    Close();
}

void CSingleExe::Init() {
    m_mutexName.clear();
    m_windowClass.clear();
    m_activate = true;
    m_timeoutMs = kDefaultTimeoutMs;
}

void CSingleExe::SetActivateHandler(ActivateHandler handler) {
    std::lock_guard lock(m_handler->mutex);
    m_handler->handler = std::move(handler);
}

std::string CSingleExe::LockPath() const {
    const std::wstring folder = GetProgramRuntimeDir();
    if (folder.empty() || m_mutexName.empty()) {
        return {};
    }
    return platform::WideToUtf8(folder) + FileNameOf(m_mutexName) + ".lock";
}

std::string CSingleExe::SocketPath() const {
    const std::wstring folder = GetProgramRuntimeDir();
    if (folder.empty() || m_mutexName.empty()) {
        return {};
    }
    return platform::WideToUtf8(folder) + FileNameOf(m_mutexName) + ".sock";
}

bool CSingleExe::Close() {
    m_server.reset();  // waits for the listener's thread
    if (!m_socketPath.empty()) {
        // Only the lock holder listens, so the socket file is ours to remove.
        ::unlink(m_socketPath.c_str());
        m_socketPath.clear();
    }
    m_lock.Unlock();
    return true;
}

bool CSingleExe::Check() {
    Release();
    if (m_mutexName.empty()) {
        return true;  // an unnamed mutex is never shared
    }
    const std::string lockPath = LockPath();
    if (lockPath.empty()) {
        Log(L"no runtime folder; running as the first copy");
        return true;
    }
    int error = 0;
    switch (m_lock.TryLock(lockPath, &error)) {
        case platform::FileLock::Result::HeldElsewhere:
            if (m_activate) {
                ActivateFirstInstance();
            }
            return false;
        case platform::FileLock::Result::Failed:
            Log(L"cannot lock " + platform::Utf8ToWide(lockPath) + L" (" +
                platform::Utf8ToWide(std::strerror(error)) + L"); running as the first copy");
            return true;
        case platform::FileLock::Result::Acquired:
            break;
    }
    // Holding the lock, any socket file left here is from a copy that has
    // ended: listening replaces it.
    const std::string socketPath = SocketPath();
    platform::UniqueFd listener = platform::ListenLocalSocket(socketPath, &error);
    if (!listener.Valid() && error == EADDRINUSE) {
        ::unlink(socketPath.c_str());
        listener = platform::ListenLocalSocket(socketPath, &error);
    }
    if (!listener.Valid()) {
        Log(L"cannot listen at " + platform::Utf8ToWide(socketPath) +
            L"; later copies cannot raise this one");
        return true;
    }
    m_socketPath = socketPath;
    m_server = platform::LocalLineServer::Start(
        std::move(listener), [slot = m_handler](const std::string& request) -> std::string {
            if (request != kActivateRequest) {
                return kNotRaised;
            }
            ActivateHandler handler;
            {
                std::lock_guard lock(slot->mutex);
                handler = slot->handler;
            }
            if (!handler) {
                Log(L"a later copy asked to raise the main window; no handler yet");
                return kNotRaised;
            }
            return handler() ? kRaised : kNotRaised;
        });
    return true;
}

bool CSingleExe::ActivateFirstInstance() {
    const std::string socketPath = SocketPath();
    if (socketPath.empty()) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(m_timeoutMs);
    while (true) {
        // The first copy may still be starting: its socket comes right after
        // its lock.
        platform::UniqueFd connection = platform::ConnectLocalSocket(socketPath, nullptr);
        if (connection.Valid()) {
            std::string answer;
            return platform::SendLine(connection.Get(), kActivateRequest) &&
                   platform::ReceiveLine(connection.Get(), answer, kAnswerTimeoutMs) &&
                   answer == kRaised;
        }
        if (std::chrono::steady_clock::now() - start >= timeout) {
            return false;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace ShareCode
