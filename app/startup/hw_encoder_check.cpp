/*
 * Runs the hardware-encoder helper on a settings file and turns how it ended into one of the
 * class's status codes. Check first requires the file to be a regular file. When asked, it skips
 * the run if the [APP] flag already holds a value. RunChecker spawns the helper with no standard
 * streams, waits at most the wait limit and kills it on timeout. The last status stays in
 * m_status, and GetStatusText maps it to a message.
 */
#include "app/startup/hw_encoder_check.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/files/file_ini.h"
#include "base/files/path_helpers.h"
#include "base/system/debug_sink.h"
#include "base/system/process_runner.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace {

constexpr wchar_t kCheckerName[] = L"Tulmarin";

// A signal counts as a crash and any other non-exit ending as unknown. Exit codes 0, 1 and 2 map
// to written, wrong arguments and not written, and any other code to unknown.
int StatusOfEnd(const platform::ProcessEnd& end) {
    if (end.how == platform::ProcessEnd::How::Signalled) {
        return HwEncoderCheck::kCrashed;
    }
    if (end.how != platform::ProcessEnd::How::Exited) {
        return HwEncoderCheck::kUnknownError;
    }
    switch (end.value) {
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
          {kUnknownError, L"unknown error"},
          {kWritten, L"the settings file was written"},
          {kNotStarted, L"the checker could not be started; it may be missing"},
          {kNoConfig, L"the settings file does not exist"},
          {kWrongArguments, L"the checker got too many or too few arguments"},
          {kNotWritten, L"the settings file could not be written"},
          {kCrashed, L"the checker crashed"},
          {kAlreadyKnown, L"the settings file already holds the result"},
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
        // -1 is both the default for a missing key and the value that still asks for a run.
        if (ini.GetInt(L"HwEncoderFlag", -1) != -1) {
            m_status = kAlreadyKnown;
            return m_status;
        }
    }
    m_status = RunChecker(configPath);
    return m_status;
}

int HwEncoderCheck::RunChecker(const std::wstring& configPath) {
    platform::SpawnRequest request;
    request.program = platform::WideToUtf8(GetCheckerPath());
    request.arguments = {platform::WideToUtf8(configPath)};
    request.stdInput = platform::INVALID_HANDLE_VALUE;
    request.stdOutput = platform::INVALID_HANDLE_VALUE;
    request.stdError = platform::INVALID_HANDLE_VALUE;
    platform::HANDLE started = nullptr;
    if (platform::SpawnProcess(request, &started) != 0) {
        return kNotStarted;
    }
    const ShareCode::CHandleHolder process(started);
    // Clamped to 0..INFINITE-1, so a negative limit does not wait and a huge one never turns into
    // an endless wait; 15000 ms passes unchanged.
    const auto limit = static_cast<platform::DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(m_waitLimit.count(), 0, platform::INFINITE - 1));
    if (platform::WaitForSingleObject(process.Get(), limit) != platform::WAIT_OBJECT_0) {
        ShareCode::DebugOutput(L"HwEncoderCheck: the checker did not end in time and was killed\n");
        // Ending the helper stops a hung run from outliving the check, and the result counts as
        // unknown.
        platform::TerminateProcess(process.Get(), 1, 0);
        return kUnknownError;
    }
    platform::ProcessEnd end;
    platform::GetProcessEnd(process.Get(), &end);
    return StatusOfEnd(end);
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
    // Drops one trailing slash but keeps a bare "/", which GetCheckerPath then joins without a
    // second slash.
    if (dir.size() > 1 && dir.back() == L'/') {
        dir.pop_back();
    }
    return dir;
}

std::wstring HwEncoderCheck::GetStatusText() const {
    const auto found = m_statusTexts.find(m_status);
    // A status with no text gives an empty string.
    return found != m_statusTexts.end() ? found->second : std::wstring();
}

std::wstring HwEncoderCheck::GetCheckerPath() const {
    // A path set with SetCheckerPath takes precedence over the executable's folder.
    if (!m_checkerPath.empty()) {
        return m_checkerPath;
    }
    const std::wstring dir = GetExeDir();
    if (dir.empty()) {
        // With no executable folder, the helper path is empty as well.
        return L"";
    }
    return dir == L"/" ? dir + kCheckerName : dir + L"/" + kCheckerName;
}
