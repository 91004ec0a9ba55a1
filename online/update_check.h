#pragma once

// The update check: whether the service knows a newer version, asking the
// user (an injected prompt; the tip dialog in the program), and starting the
// updater "VoUp" from the executable's folder with an argument vector. When
// it returns true the caller closes the main window; the updater waits for
// this process to end before it changes anything.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/update_result.h"

namespace orvan {
class IUserLocalInfo;
class IUserProductInfo;
}  // namespace orvan

inline constexpr char kUpdaterProgram[] = "VoUp";
// AskUpdate's answer when the program's end closed the question.
inline constexpr int kUpdateAskEnded = -1;

// What the user is asked and told. The program shows tip dialogs; tests
// record.
class IUpdatePrompt {
public:
    // "A new version is detected, ..."; 1 = Update. With `forced` there is no
    // Cancel, and any way of closing leads on, except the program's own
    // stop taking the question away (kUpdateAskEnded): nothing starts then.
    virtual int AskUpdate(bool forced) = 0;
    virtual void ShowMessage(const std::wstring& text) = 0;

protected:
    ~IUpdatePrompt() = default;
};

// Starts a program by absolute path with an argument vector (no shell);
// 0 or the errno of the failure.
using UpdaterLauncher =
    std::function<int(const std::string& path, const std::vector<std::string>& arguments)>;

struct UpdateCheckEnv {
    orvan::IUserProductInfo* product = nullptr;
    orvan::IUserLocalInfo* local = nullptr;
    IUpdatePrompt* prompt = nullptr;
    UpdaterLauncher launcher;  // empty: posix_spawn, the child left running
    // The running executable; empty: /proc/self/exe.
    std::string exePath;
    // Jobs are running: no update is offered (the program would stay open).
    std::function<bool()> jobsRunning;
};

// A version code as a number; -1 when empty or not all digits.
int64_t ParseVersionCode(const std::wstring& code);
// The leading decimal number of the text (0 without one).
int64_t LeadingNumber(const std::wstring& text);

// The updater's arguments: /appfile, /oversea, /ppid, /urlbasemain,
// /verinfo, one "/name=value" each, in that order.
std::vector<std::string> BuildUpdaterArguments(const std::string& exePath, int pid,
                                               const std::wstring& apiBase,
                                               const std::wstring& versionInfo);

// True exactly when the updater was started.
bool CheckUpdate(const UpdateCheckEnv& env, const std::wstring& apiBase, bool tellLatest);

// The start-up tip that tells the user what the updater did.
std::wstring UpdateResultTip(const UpdateResult& result);
