/*
 * Decides whether to launch the external updater, and turns the updater's reported result into a
 * tip. CheckUpdate compares the service's and the local version codes as integers and stops while
 * jobs run. It honours the forced flag, asks through env.prompt, and spawns the updater beside the
 * executable with options from BuildUpdaterArguments. The env also carries optional jobsRunning,
 * launcher and exePath hooks that replace the real checks and process start. UpdateResultTip maps
 * each outcome to a translated message.
 */
#include "online/update_check.h"

#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "app/lang/tr.h"
#include "base/files/path_helpers.h"
#include "base/system/cmd_line.h"
#include "base/text/text_format.h"
#include "extlibs/orvan/user_export.h"
#include "platform/kernel_handle.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace {

// kLatestText, kNoPathText and kNoUpdaterText go to the prompt as they stand; the other texts pass
// through Tr first.
constexpr wchar_t kLatestText[] = L"It is currently the latest version!";
constexpr wchar_t kNoPathText[] = L"Error: Unable to obtain the path of this product";
constexpr wchar_t kNoUpdaterText[] = L"Error : Unable to start the updater : %d";
constexpr wchar_t kNotCheckedText[] = L"无法检查更新：%s";
constexpr wchar_t kNoVersionText[] = L"服务未告知最新版本";
constexpr wchar_t kNoLocalVersionText[] = L"本产品的版本未知";
constexpr wchar_t kUpdatedText[] = L"已更新到版本 %s";
constexpr wchar_t kRolledBackText[] = L"版本 %s 未能启动，已恢复原来的版本";
constexpr wchar_t kNothingNewerText[] = L"没有找到更新的版本";
constexpr wchar_t kSystemInstallText[] = L"本软件为所有用户安装：请通过系统的软件包更新";
constexpr wchar_t kRefusedText[] = L"更新包未通过校验，未作任何更改";
constexpr wchar_t kNotDownloadedText[] = L"无法下载更新，未作任何更改";
constexpr wchar_t kNotInstalledText[] = L"无法安装更新，未作任何更改";
constexpr wchar_t kNoUpdateKeyText[] = L"本安装没有更新密钥，未作任何更改";
constexpr wchar_t kNoSpaceText[] = L"磁盘空间不足，未作任何更改";
constexpr wchar_t kCancelledText[] = L"更新已取消，未作任何更改";
constexpr wchar_t kTimedOutText[] = L"更新下载超时，未作任何更改";
constexpr wchar_t kNoProgramFolderText[] = L"找不到本程序的文件夹，未作任何更改";

// Returns the spawn error code, 0 on success. Closing our handle does not stop the child; on
// failure there is no handle to close.
int SpawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
    platform::SpawnRequest request;
    request.program = path;
    request.arguments = arguments;
    // It replaces our files once we have ended.
    request.endWithParent = false;
    platform::HANDLE process = nullptr;
    const int error = platform::SpawnProcess(request, &process);
    if (error == 0) {
        // The updater outlives us; only our handle goes.
        platform::CloseHandle(process);
    }
    return error;
}

std::string RunningExecutable() {
    std::wstring path;
    return ShareCode::GetExePath(path) ? platform::WideToUtf8(path) : std::string();
}

}  // namespace

int64_t ParseVersionCode(const std::wstring& code) {
    // At most 18 digits keeps value*10+digit below the int64 limit, so it cannot overflow. A sign,
    // space, dot or empty string gives -1. For example, "0267" gives 267 and "1.2" gives -1.
    if (code.empty() || code.size() > 18) {
        return -1;
    }
    int64_t value = 0;
    for (const wchar_t c : code) {
        if (c < L'0' || c > L'9') {
            return -1;
        }
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Skips leading white space and reads digits up to the first non-digit; no digits gives 0. It
// stops once the value passes 1e9, so a long run cannot overflow. For example, " 3x" gives 3 and
// "yes" gives 0.
int64_t LeadingNumber(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) {
        ++at;
    }
    int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        if (value > 1'000'000'000) {
            break;
        }
        value = value * 10 + (text[at] - L'0');
    }
    return value;
}

// Options are set by name and flattened by CCmdLineParse, then each wide argument is converted to
// UTF-8 for the process start.
std::vector<std::string> BuildUpdaterArguments(const std::string& exePath, int pid,
                                               const std::wstring& apiBase,
                                               const std::wstring& versionInfo) {
    ShareCode::CCmdLineParse line;
    line.SetValue(L"/appfile", platform::Utf8ToWide(exePath));
    line.SetValue(L"/oversea", L"1");
    line.SetValue(L"/ppid", std::to_wstring(pid));
    line.SetValue(L"/urlbasemain", apiBase);
    line.SetValue(L"/verinfo", versionInfo);
    std::vector<std::wstring> wide;
    line.BuildArgList(wide);
    std::vector<std::string> arguments;
    for (const std::wstring& argument : wide) {
        arguments.push_back(platform::WideToUtf8(argument));
    }
    return arguments;
}

bool CheckUpdate(const UpdateCheckEnv& env, const std::wstring& apiBase, bool tellLatest) {
    // Without any of the three required objects it returns false without showing any message.
    if (env.product == nullptr || env.local == nullptr || env.prompt == nullptr) {
        return false;
    }
    const int64_t latest = ParseVersionCode(env.product->GetLatestVersionCode());
    const int64_t local = ParseVersionCode(env.local->GetVersionCode());
    // Numbers, not texts: "1000" is newer than "267", "3" is not.
    if (latest < 0 || local < 0 || latest <= local) {
        if (tellLatest) {
            // "Latest" only on the service's own word about a version.
            std::wstring failure = env.product->GetConfigFailure();
            // Failure text precedence: the service's own config failure, then a missing latest
            // code, then a missing local code. Only with none of these does the user see the
            // latest-version text.
            if (failure.empty() && latest < 0) failure = Tr(kNoVersionText);
            if (failure.empty() && local < 0) failure = Tr(kNoLocalVersionText);
            env.prompt->ShowMessage(
                failure.empty() ? std::wstring(kLatestText)
                                : ShareCode::StringFormat(Tr(kNotCheckedText).c_str(), failure));
        }
        return false;
    }
    // Accepting would close the window under running jobs: not offered now.
    if (env.jobsRunning && env.jobsRunning()) {
        return false;
    }
    // Any text whose leading number is positive forces the update, e.g. "1" or " 2 days"; "0", ""
    // and "true" do not.
    const bool forced = LeadingNumber(env.product->GetServerValue(L"ForceUpdate")) > 0;
    // A stop that took the question away is no answer, forced or not.
    const int answer = env.prompt->AskUpdate(forced);
    // A non-forced update needs answer 1; a forced one goes on for any answer except
    // kUpdateAskEnded, including a decline.
    if (answer == kUpdateAskEnded || (answer != 1 && !forced)) {
        return false;
    }
    const std::wstring versionInfo = env.local->GetVersionInfo();
    const std::string exePath = env.exePath.empty() ? RunningExecutable() : env.exePath;
    // The path must be absolute (starting with '/'), because the updater's location is derived
    // from its folder.
    if (exePath.empty() || exePath.front() != '/') {
        env.prompt->ShowMessage(kNoPathText);
        return false;
    }
    // Only the updater beside the executable: never the current folder or PATH.
    const std::string updater =
        (std::filesystem::path(exePath).parent_path() / kUpdaterProgram).string();
    const std::vector<std::string> arguments =
        BuildUpdaterArguments(exePath, static_cast<int>(::getpid()), apiBase, versionInfo);
    // A supplied launcher replaces the real spawn and gets the same path and arguments; its
    // nonzero result is shown as the error number.
    const int error =
        env.launcher ? env.launcher(updater, arguments) : SpawnDetached(updater, arguments);
    if (error != 0) {
        env.prompt->ShowMessage(ShareCode::StringFormat(kNoUpdaterText, error));
        return false;
    }
    // True means only that the updater process started.
    return true;
}

// Updated and RolledBack carry the version, converted from UTF-8. NotInstalled, and any value
// outside the listed cases, falls through to the not-installed text.
std::wstring UpdateResultTip(const UpdateResult& result) {
    const std::wstring version = platform::Utf8ToWide(result.version);
    switch (result.outcome) {
        case UpdateOutcome::Updated:
            return ShareCode::StringFormat(Tr(kUpdatedText).c_str(), version);
        case UpdateOutcome::RolledBack:
            return ShareCode::StringFormat(Tr(kRolledBackText).c_str(), version);
        case UpdateOutcome::NothingNewer:
            return Tr(kNothingNewerText);
        case UpdateOutcome::SystemInstall:
            return Tr(kSystemInstallText);
        case UpdateOutcome::Refused:
            return Tr(kRefusedText);
        case UpdateOutcome::NotDownloaded:
            return Tr(kNotDownloadedText);
        case UpdateOutcome::NoUpdateKey:
            return Tr(kNoUpdateKeyText);
        case UpdateOutcome::NoSpace:
            return Tr(kNoSpaceText);
        case UpdateOutcome::Cancelled:
            return Tr(kCancelledText);
        case UpdateOutcome::TimedOut:
            return Tr(kTimedOutText);
        case UpdateOutcome::NoProgramFolder:
            return Tr(kNoProgramFolderText);
        case UpdateOutcome::NotInstalled:
            break;
    }
    return Tr(kNotInstalledText);
}
