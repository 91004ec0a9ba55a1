// The update check: numeric version comparison, forced updates, the prompt's
// answer, and the updater started by absolute path with an argument vector.

#include "online/update_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "extlibs/orvan/user_export.h"

namespace {

// Stands in for both service interfaces, so one object serves as env.product and env.local. Only
// the latest and local version codes, the ForceUpdate value and the failure text vary per case;
// every other member returns a fixed value.
class FakeService final : public orvan::IUserProductInfo, public orvan::IUserLocalInfo {
public:
    std::wstring latest;
    std::wstring local = L"267";
    std::wstring force;
    std::wstring failure;  // empty: the service answered
    std::wstring GetLatestVersionCode() override { return latest; }
    bool IsAccountEnabled() override { return false; }
    std::wstring GetWebPageUrl() override { return {}; }
    void SetWebPageUrl(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetLogSwitch() override { return {}; }
    std::wstring GetServerValue(const wchar_t* key) override {
        // Only the ForceUpdate key has a value; any other key reads as empty.
        return std::wstring(key) == L"ForceUpdate" ? force : std::wstring();
    }
    bool ConfirmStart(uintptr_t) override { return true; }
    std::wstring GetConfigFailure() override { return failure; }
    std::wstring GetVersionCode() override { return local; }
    std::wstring GetVersionInfo() override { return L"FHVideoCompressor 2.6.7 (267) linux-x86_64"; }
    std::wstring GetMachineCode() override { return L"mc"; }
};

// Records whether AskUpdate was called and with which forced flag, answers with the preset value,
// and keeps every ShowMessage text in order.
class RecordingPrompt final : public IUpdatePrompt {
public:
    int answer = 0;
    std::optional<bool> askedForced;
    std::vector<std::wstring> messages;
    int AskUpdate(bool forced) override {
        askedForced = forced;
        return answer;
    }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
};

struct UpdateCase {
    const wchar_t* latest;
    const wchar_t* local;
    const wchar_t* force;
    int answer;  // 1 Update, 2 Cancel, 0 closed, kUpdateAskEnded ended by a stop
    bool jobsRunning;
    bool offered;
    bool forced;
    bool started;
};

// From the cases, versions compare as numbers ("1000" beats "267", "3" does not), and an empty or
// non-numeric code on either side offers nothing. ForceUpdate counts as forced when it begins with
// a positive number, even "2abc", but not for "x", "-1", "0" or empty. A forced prompt turns
// Cancel or closing into a start, but kUpdateAskEnded starts nothing, and running jobs skip the
// prompt entirely.
TEST(UpdateCheck, VersionForceAnswerAndJobsDecideWhatHappens) {
    const UpdateCase cases[] = {
        {L"268", L"267", L"0", 1, false, true, false, true},
        {L"268", L"267", L"0", 2, false, true, false, false},  // declined
        {L"3", L"267", L"0", 1, false, false, false, false},   // older as a number
        {L"1000", L"267", L"", 1, false, true, false, true},   // newer as a number
        {L"267", L"267", L"0", 1, false, false, false, false},
        {L"", L"267", L"0", 1, false, false, false, false},
        {L"26x", L"267", L"0", 1, false, false, false, false},
        {L"268", L"", L"0", 1, false, false, false, false},
        {L"268", L"267", L"1", 0, false, true, true, true},  // forced: closing leads on
        {L"268", L"267", L"2abc", 2, false, true, true, true},
        // a stop took the question away: nothing starts, forced or not
        {L"268", L"267", L"1", kUpdateAskEnded, false, true, true, false},
        {L"268", L"267", L"0", kUpdateAskEnded, false, true, false, false},
        {L"268", L"267", L"x", 2, false, true, false, false},
        {L"268", L"267", L"-1", 2, false, true, false, false},
        {L"268", L"267", L"1", 1, true, false, false, false},  // jobs running
    };
    for (const UpdateCase& entry : cases) {
        // The trace shows the case's index, computed from its address in the array.
        SCOPED_TRACE(std::to_string(&entry - cases));
        FakeService service;
        service.latest = entry.latest;
        service.local = entry.local;
        service.force = entry.force;
        RecordingPrompt prompt;
        prompt.answer = entry.answer;
        std::vector<std::pair<std::string, std::vector<std::string>>> launched;
        UpdateCheckEnv env;
        env.product = &service;
        env.local = &service;
        env.prompt = &prompt;
        env.exePath = "/opt/Fern hollow/bin/FHVideoCompressor";
        // Both callbacks capture locals by reference and are only called inside this iteration's
        // CheckUpdate.
        env.jobsRunning = [&] { return entry.jobsRunning; };
        env.launcher = [&](const std::string& path, const std::vector<std::string>& arguments) {
            launched.emplace_back(path, arguments);
            return 0;
        };
        // Passing false means the start-up form, which must show no message in any case; that is
        // checked at the end of the loop.
        EXPECT_EQ(CheckUpdate(env, L"https://api.example.org/", false), entry.started);
        EXPECT_EQ(prompt.askedForced.has_value(), entry.offered);
        if (entry.offered) {
            EXPECT_EQ(*prompt.askedForced, entry.forced);
        }
        ASSERT_EQ(launched.size(), entry.started ? 1u : 0u);
        if (entry.started) {
            // The updater is taken from the executable's own folder, with the blank in the folder
            // name kept.
            EXPECT_EQ(launched[0].first, "/opt/Fern hollow/bin/VoUp");
            // Each argument is its own vector element, so the blank in the path needs no quoting;
            // /ppid carries this process's id.
            EXPECT_EQ(
                launched[0].second,
                (std::vector<std::string>{"/appfile=/opt/Fern hollow/bin/FHVideoCompressor",
                                          "/oversea=1", "/ppid=" + std::to_string(::getpid()),
                                          "/urlbasemain=https://api.example.org/",
                                          "/verinfo=FHVideoCompressor 2.6.7 (267) linux-x86_64"}));
        }
        EXPECT_TRUE(prompt.messages.empty());
    }
}

TEST(UpdateCheck, MessagesForLatestAndForAFailedStart) {
    FakeService service;
    service.latest = L"267";
    RecordingPrompt prompt;
    UpdateCheckEnv env;
    env.product = &service;
    env.local = &service;
    env.prompt = &prompt;
    // No launcher is set here, so the second call goes through the real launcher, which finds no
    // updater in this folder.
    env.exePath = "/nonexistent/folder/FHVideoCompressor";
    // Asked from the menu (true) with equal versions, the user is told the current version is the
    // latest.
    EXPECT_FALSE(CheckUpdate(env, L"https://api.example.org/", true));
    EXPECT_EQ(prompt.messages, std::vector<std::wstring>{L"It is currently the latest version!"});

    // The real launcher: no updater beside the executable, and no fallback
    // to the current folder or PATH.
    service.latest = L"268";
    prompt.answer = 1;
    prompt.messages.clear();
    EXPECT_FALSE(CheckUpdate(env, L"https://api.example.org/", true));
    // A failed start is reported as a message, and CheckUpdate returns false.
    EXPECT_EQ(prompt.messages,
              std::vector<std::wstring>{L"Error : Unable to start the updater : 2"});
}

// Asked from the menu, "latest" is said only on the service's word about a
// version; otherwise the user learns that nothing could be checked, and why.
TEST(UpdateCheck, WithoutTheServicesAnswerItSaysItCouldNotCheck) {
    // A failure text takes precedence even over a cached matching version: the message gives the
    // failure after a fixed prefix instead of saying the version is the latest.
    const struct {
        const char* name;
        const wchar_t* latest;
        const wchar_t* local;
        const wchar_t* failure;
        std::wstring message;
    } cases[] = {
        {"answered, not newer", L"267", L"267", L"", L"It is currently the latest version!"},
        {"no connection", L"", L"267", L"Could not connect to server",
         L"无法检查更新：Could not connect to server"},
        {"no connection, a cached version", L"267", L"267", L"Could not connect to server",
         L"无法检查更新：Could not connect to server"},
        {"error status", L"", L"267", L"the service answered with status 503",
         L"无法检查更新：the service answered with status 503"},
        {"answered without a version", L"", L"267", L"", L"无法检查更新：服务未告知最新版本"},
        {"own version unknown", L"268", L"", L"", L"无法检查更新：本产品的版本未知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.latest = c.latest;
        service.local = c.local;
        service.failure = c.failure;
        RecordingPrompt prompt;
        // The stub launcher keeps any start away from the system. None of these cases may prompt,
        // so askedForced must stay empty.
        UpdateCheckEnv env{.product = &service, .local = &service, .prompt = &prompt};
        env.launcher = [](const std::string&, const std::vector<std::string>&) { return 0; };
        EXPECT_FALSE(CheckUpdate(env, L"https://api.example.org/", true));
        EXPECT_EQ(prompt.messages, std::vector<std::wstring>{c.message});
        EXPECT_FALSE(prompt.askedForced.has_value());
        // At start-up nothing is said either way.
        prompt.messages.clear();
        EXPECT_FALSE(CheckUpdate(env, L"https://api.example.org/", false));
        EXPECT_TRUE(prompt.messages.empty());
    }
}

// Each /name=value argument is passed through byte for byte: blanks, double quotes and backslashes
// in the path and the version text are neither quoted nor escaped.
TEST(UpdateCheck, ArgumentsKeepBlanksQuotesAndBackslashes) {
    const std::vector<std::string> arguments = BuildUpdaterArguments(
        "/home/a b/\"q\"/x\\", 42, L"https://api.example.org/", L"v \"1\" \\");
    EXPECT_EQ(arguments, (std::vector<std::string>{
                             "/appfile=/home/a b/\"q\"/x\\", "/oversea=1", "/ppid=42",
                             "/urlbasemain=https://api.example.org/", "/verinfo=v \"1\" \\"}));
}

}  // namespace
