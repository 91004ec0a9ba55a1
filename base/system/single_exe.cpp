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
// "open" and the files, each percent-encoded, after a blank each.
constexpr char kOpenRequest[] = "open";
// Requests with files are cut to this size; the listener takes a little more.
constexpr size_t kOpenRequestBytes = 32 * 1024;
constexpr size_t kMaxRequestBytes = kOpenRequestBytes + 16 * 1024;
constexpr char kRaised[] = "1";
constexpr char kNotRaised[] = "0";
// No window yet: a later copy asks again.
constexpr char kStarting[] = "2";
// The window has the request and is taking it: the answer follows.
constexpr char kStillWaiting[] = "3";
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

// A path as one blank-free, line-free word of printable ASCII.
std::string EncodePath(const std::wstring& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string word;
    for (const unsigned char c : platform::WideToUtf8(path)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || (c != '\0' && std::strchr("/._-~+,", c));
        if (plain) {
            word.push_back(static_cast<char>(c));
        } else {
            word += {'%', kHex[c >> 4], kHex[c & 0xF]};
        }
    }
    return word;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The files of an open request; false for a malformed one.
bool DecodeOpenRequest(const std::string& request, std::vector<std::wstring>& files) {
    const std::string prefix = std::string(kOpenRequest) + " ";
    if (request.rfind(prefix, 0) != 0) {
        return false;
    }
    std::string path;
    for (size_t i = prefix.size(); i <= request.size(); ++i) {
        if (i == request.size() || request[i] == ' ') {
            if (path.empty()) {
                return false;
            }
            files.push_back(platform::Utf8ToWide(path));
            path.clear();
        } else if (request[i] == '%') {
            const int high = i + 2 < request.size() ? HexValue(request[i + 1]) : -1;
            const int low = i + 2 < request.size() ? HexValue(request[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return false;
            }
            path.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            path.push_back(request[i]);
        }
    }
    return true;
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

void CSingleExe::SetOpenFilesHandler(OpenFilesHandler handler) {
    std::lock_guard lock(m_handler->mutex);
    m_handler->openFiles = std::move(handler);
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
        std::move(listener),
        [slot = m_handler](const std::string& request,
                           const platform::LocalLineServer::Interim& interim) -> std::string {
            std::vector<std::wstring> files;
            const bool open = DecodeOpenRequest(request, files);
            if (!open && request != kActivateRequest) {
                return kNotRaised;
            }
            ActivateHandler handler;
            OpenFilesHandler openFiles;
            {
                std::lock_guard lock(slot->mutex);
                handler = slot->handler;
                openFiles = slot->openFiles;
            }
            if (open ? !openFiles : !handler) {
                Log(L"a later copy asked to raise the main window; no handler yet");
                return kNotRaised;
            }
            const auto stillWaiting = [&interim] { return interim(kStillWaiting); };
            switch (open ? openFiles(std::move(files), stillWaiting) : handler()) {
                case Reply::Raised:
                    return kRaised;
                case Reply::Starting:
                    if (!slot->toldStarting.exchange(true)) {
                        Log(L"a later copy waits for the main window");
                    }
                    return kStarting;
                case Reply::NotRaised:
                    break;
            }
            return kNotRaised;
        },
        kMaxRequestBytes);
    return true;
}

bool CSingleExe::ActivateFirstInstance() {
    // One time-out for all the requests: only the first may find the first
    // copy starting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    m_filesLeftOut = 0;
    std::string request = kOpenRequest;
    for (const std::wstring& file : m_filesToHandOver) {
        const std::string word = EncodePath(file);
        if (word.size() + 1 > kOpenRequestBytes) {
            ++m_filesLeftOut;
            continue;
        }
        if (request.size() + 1 + word.size() > kOpenRequestBytes) {
            // A copy that did not take one part would not take the next.
            m_lastReply = Ask(request, deadline);
            if (m_lastReply != Reply::Raised) {
                return false;
            }
            request = kOpenRequest;
        }
        request += " " + word;
    }
    // At least one request, so that the window is raised even without files.
    m_lastReply = Ask(request == kOpenRequest ? kActivateRequest : request, deadline);
    return m_lastReply == Reply::Raised && m_filesLeftOut == 0;
}

CSingleExe::Reply CSingleExe::Ask(const std::string& request,
                                  std::chrono::steady_clock::time_point deadline) {
    const std::string socketPath = SocketPath();
    if (socketPath.empty()) {
        return Reply::NotRaised;
    }
    Reply reply = Reply::NotRaised;
    while (true) {
        // The first copy may still be starting: its socket comes right after
        // its lock, its window seconds later.
        platform::UniqueFd connection = platform::ConnectLocalSocket(socketPath, nullptr);
        if (connection.Valid()) {
            std::string answer;
            // A request sent and not answered is not sent again: the first
            // copy may still take it.
            if (!platform::SendLine(connection.Get(), request)) {
                return Reply::NotRaised;
            }
            // However busy its window, a copy at work on the request says so
            // within the time-out, as often as it takes.
            do {
                if (!platform::ReceiveLine(connection.Get(), answer, kAnswerTimeoutMs)) {
                    return Reply::NotRaised;
                }
            } while (answer == kStillWaiting);
            if (answer == kRaised) {
                return Reply::Raised;
            }
            if (answer != kStarting) {
                return Reply::NotRaised;
            }
            reply = Reply::Starting;
        } else {
            reply = Reply::NotRaised;  // not listening (yet, or any more)
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return reply;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace ShareCode
