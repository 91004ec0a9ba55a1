#include "app/startup/hw_encoder_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/debug_sink.h"
#include "base/file_ini.h"
#include "base/path_helpers.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t kCheckerName[] = L"Tulmarin";
// Where no process descriptor exists, how often the end of the helper is checked.
constexpr auto kFallbackPoll = std::chrono::milliseconds(10);

class SpawnSetup {
public:
    SpawnSetup() {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        if (m_ok && ::posix_spawnattr_init(&m_attr) != 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
            m_ok = false;
        }
    }
    ~SpawnSetup() {
        if (m_ok) {
            ::posix_spawnattr_destroy(&m_attr);
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard streams on /dev/null, nothing else inherited, default signals.
    bool Prepare() {
        if (!m_ok) {
            return false;
        }
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        return ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               ::posix_spawnattr_setflags(&m_attr,
                                          POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

// Collects the child when it has ended (or at once with `block`); true with
// its wait status once it has.
bool Reap(pid_t pid, bool block, int* status) {
    pid_t got;
    do {
        got = ::waitpid(pid, status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        *status = -1;  // collected elsewhere: the outcome is unknown
        return true;
    }
    return got == pid;
}

// Waits up to `limit` for the child's end; true with its wait status.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit, int* status) {
    const platform::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (Reap(pid, false, status)) {
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (pidfd.Valid()) {
            pollfd fd{pidfd.Get(), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, kFallbackPoll));
        }
    }
}

int StatusOfExit(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        return HwEncoderCheck::kCrashed;
    }
    if (!WIFEXITED(waitStatus)) {
        return HwEncoderCheck::kUnknownError;
    }
    switch (WEXITSTATUS(waitStatus)) {
        case 0:
            return HwEncoderCheck::kWritten;
        case 1:
            return HwEncoderCheck::kWrongArguments;
        case 2:
            return HwEncoderCheck::kNotWritten;
        default:
            return HwEncoderCheck::kUnknownError;
    }
}

}  // namespace

HwEncoderCheck::HwEncoderCheck()
    : m_statusTexts{
          {kUnknownError, L"未知错误"},
          {kWritten, L"成功写入ini文件"},
          {kNotStarted, L"进程创建失败，可能是没有找到exe"},
          {kNoConfig, L"ini文件不存在"},
          {kWrongArguments, L"进程传入参数过多或过少"},
          {kNotWritten, L"写进ini文件时出错"},
          {kCrashed, L"程序异常退出"},
          {kAlreadyKnown, L"需要检查该字段，且文件已经存在该字段"},
      } {}

int HwEncoderCheck::Check(const std::wstring& configPath, bool skipWhenPresent) {
    if (!ConfigExists(configPath)) {
        m_status = kNoConfig;
        return m_status;
    }
    if (skipWhenPresent) {
        ShareCode::CFileIni ini;
        ini.SetFile(configPath);
        ini.SetSection(L"APP");
        if (ini.GetInt(L"HwEncoderFlag", -1) != -1) {
            m_status = kAlreadyKnown;
            return m_status;
        }
    }
    m_status = RunChecker(configPath);
    return m_status;
}

int HwEncoderCheck::RunChecker(const std::wstring& configPath) {
    const std::string program = platform::WideToUtf8(GetCheckerPath());
    const std::string config = platform::WideToUtf8(configPath);
    SpawnSetup setup;
    if (program.empty() || !setup.Prepare()) {
        return kNotStarted;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(config.c_str()),
                            nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                      environ) != 0) {
        return kNotStarted;
    }
    int status = 0;
    if (!WaitFor(pid, m_waitLimit, &status)) {
        ShareCode::DebugOutput(L"HwEncoderCheck: the checker did not end in time and was killed\n");
        ::kill(pid, SIGKILL);
        Reap(pid, true, &status);
        return kUnknownError;
    }
    return StatusOfExit(status);
}

bool HwEncoderCheck::ConfigExists(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && ::stat(platform::WideToUtf8(path).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::wstring HwEncoderCheck::GetExeDir() {
    std::wstring dir;
    if (!ShareCode::GetExeDir(dir)) {
        return L"";
    }
    if (dir.size() > 1 && dir.back() == L'/') {
        dir.pop_back();
    }
    return dir;
}

std::wstring HwEncoderCheck::GetStatusText() const {
    const auto found = m_statusTexts.find(m_status);
    return found != m_statusTexts.end() ? found->second : std::wstring();
}

std::wstring HwEncoderCheck::GetCheckerPath() const {
    if (!m_checkerPath.empty()) {
        return m_checkerPath;
    }
    const std::wstring dir = GetExeDir();
    if (dir.empty()) {
        return L"";
    }
    return dir == L"/" ? dir + kCheckerName : dir + L"/" + kCheckerName;
}
