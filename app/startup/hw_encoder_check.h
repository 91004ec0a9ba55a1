#pragma once

// The start-up check for hardware encoders. It runs the helper program
// "Tulmarin" (next to the executable) on the settings file, which records
// there whether a hardware H.264 encoder works, and maps the helper's end to
// a status. The helper gets the settings path as its one argument, no shell
// and no standard streams; a helper that hangs is killed after a bounded wait.

#include <chrono>
#include <map>
#include <string>

class HwEncoderCheck {
public:
    static constexpr int kUnknownError = -1;   // other exit code, or killed at the bound
    static constexpr int kWritten = 0;         // the helper wrote the settings file
    static constexpr int kNotStarted = 1;      // the helper could not be started
    static constexpr int kNoConfig = 2;        // no settings file; the helper was not started
    static constexpr int kWrongArguments = 3;  // the helper's exit code 1
    static constexpr int kNotWritten = 4;      // the helper's exit code 2
    static constexpr int kCrashed = 5;         // the helper was ended by a signal
    static constexpr int kAlreadyKnown = 6;    // the key is present; the helper was not started

    static constexpr std::chrono::milliseconds kDefaultWaitLimit{15000};

    HwEncoderCheck();

    // Status as above; also kept in the object. With `skipWhenPresent`, a
    // settings file whose [APP] "HwEncoderFlag" reads as anything but -1 (an
    // empty value reads as -1) is left alone.
    int Check(const std::wstring& configPath, bool skipWhenPresent);
    // Runs the helper on the settings file and waits for it.
    int RunChecker(const std::wstring& configPath);

    static bool ConfigExists(const std::wstring& path);
    // The running executable's folder, without a trailing "/".
    static std::wstring GetExeDir();

    int GetStatus() const { return m_status; }
    std::wstring GetStatusText() const;

    // The helper program; by default "Tulmarin" in GetExeDir().
    void SetCheckerPath(const std::wstring& path) { m_checkerPath = path; }
    std::wstring GetCheckerPath() const;
    // How long RunChecker waits before it kills the helper.
    void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

private:
    std::map<int, std::wstring> m_statusTexts;
    int m_status = kUnknownError;
    std::wstring m_checkerPath;
    std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
};
