/*
 * Test doubles for the bars: FakeAccount answers the bars from fields the test sets, and records
 * the main window it was started with and every BuildPageUrl call. Each web dialog it makes gets
 * its own FakeWkeServices. FakeWkeServices, RecordingProgress and FakeAccount all append to one
 * EventLog held by reference, so a single vector shows the order of events across them. The test
 * owns that vector, and it must outlive all three objects.
 */
#pragma once

// An account service for the bars' tests: the test sets its state and
// values; everything the bars ask of it goes into one log, together with
// the start-up progress and the page addresses their web dialogs build,
// so that a test sees the order. Its web dialogs show fixed pages on
// "https://svc.test/".

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainui/bars/account_front.h"
#include "mainui/bars/startup_progress.h"
#include "mainui/web/sdlg_wke.h"
#include "platform/utf.h"

namespace barstest {

using EventLog = std::vector<std::string>;

inline const std::wstring kLoginPage = L"https://svc.test/Index/UserLogin/DoMergeLogin?p=1";
inline const std::wstring kUserCenterPage = L"https://svc.test/Index/UserLogin/UserCenterNew?p=1";
inline const std::wstring kAboutPage = L"https://svc.test/Index/UserLogin/About?p=1";

class FakeWkeServices : public kit::IWkeDlgServices {
public:
    explicit FakeWkeServices(EventLog& log) : m_log(log) {}
    // Of the address getters, only the login one is logged, so a test can see when a login dialog
    // asked for its page relative to the other events.
    std::wstring LoginUrl() override {
        m_log.push_back("login page");
        return kLoginPage;
    }
    std::wstring UserCenterUrl() override { return kUserCenterPage; }
    std::wstring AboutUrl() override { return kAboutPage; }
    std::wstring RegisterUrl(const std::wstring& path) override {
        return L"https://svc.test/" + path;
    }
    std::wstring ApiBase() override { return L"https://svc.test/"; }
    std::wstring SystemInfo() override { return L"{}"; }
    void OpenCustomerService(const std::wstring&, const std::wstring& tag,
                             const std::wstring&) override {
        m_log.push_back("customer service " + platform::WideToUtf8(tag));
    }
    void ReportPageLoadFail(const std::wstring&) override { m_log.push_back("page fail"); }

private:
    // This is a reference, not a copy: entries land in the test's own vector.
    EventLog& m_log;
};

class RecordingProgress : public mainui::IStartupProgress {
public:
    explicit RecordingProgress(EventLog& log) : m_log(log) {}
    void SendState(const std::string& text) override { m_log.push_back("state " + text); }
    void SendProgress(int percent) override {
        m_log.push_back("progress " + std::to_string(percent));
    }
    void SendExit() override { m_log.push_back("exit"); }

private:
    EventLog& m_log;
};

class FakeAccount : public mainui::IAccountFront {
public:
    explicit FakeAccount(EventLog& log) : m_log(log) {}

    // --- what the test sets ---
    bool startResult = true;
    bool accountEnabled = true;
    bool adEnabled = false;
    bool loggedIn = false;
    bool deviceLimit = false;
    std::wstring userId;
    std::wstring name;
    std::wstring avatar;
    std::map<std::wstring, std::wstring> serverValues;

    // --- what the bars asked ---
    kit::HWND startWindow = nullptr;
    std::vector<std::vector<std::wstring>> pageUrlCalls;  // json, path, base

    // Setting loggedIn through here matters, because UserId, DisplayName and AvatarUrl return
    // empty strings while it is false, even if the fields are filled.
    void LogIn(const std::wstring& id, const std::wstring& displayName,
               const std::wstring& picture) {
        loggedIn = true;
        userId = id;
        name = displayName;
        avatar = picture;
    }

    // "start" is logged whatever startResult is, so a test that sets it to false still sees the
    // attempt in the log.
    bool Start(kit::HWND mainWindow) override {
        startWindow = mainWindow;
        m_log.push_back("start");
        return startResult;
    }
    void SyncUserAtStartup() override { m_log.push_back("sync at start-up"); }
    bool IsAccountEnabled() override { return accountEnabled; }
    bool IsAdEnabled() override { return adEnabled; }
    bool IsLoggedIn() override { return loggedIn; }
    bool IsDeviceLimitReached() override { return deviceLimit; }
    std::wstring UserId() override { return loggedIn ? userId : std::wstring(); }
    std::wstring DisplayName() override { return loggedIn ? name : std::wstring(); }
    std::wstring AvatarUrl() override { return loggedIn ? avatar : std::wstring(); }
    void SetTriggerCode(const std::wstring& code) override {
        m_log.push_back("trigger " + platform::WideToUtf8(code));
    }
    void SyncAfterNotice() override { m_log.push_back("sync after notice"); }
    // Logout keeps userId, name and avatar, so setting loggedIn back to true shows the old user
    // again. It also clears deviceLimit.
    void Logout() override {
        m_log.push_back("logout");
        loggedIn = false;
        deviceLimit = false;
    }
    // This uses find rather than operator[], so asking for an unknown key returns empty without
    // adding it to serverValues.
    std::wstring ServerValue(const std::wstring& key) override {
        const auto found = serverValues.find(key);
        return found != serverValues.end() ? found->second : std::wstring();
    }
    std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path,
                              const std::wstring& base) override {
        pageUrlCalls.push_back({json, path, base});
        return base + path + L"built=1";
    }
    std::wstring ApiBase() override { return L"https://svc.test/"; }
    std::wstring AdBase() override { return L"https://ads.test/"; }
    void OpenCustomerService(const std::wstring& sourceTag) override {
        m_log.push_back("customer service " + platform::WideToUtf8(sourceTag));
    }
    // Each call builds a new dialog with its own services object, all writing to the same log.
    std::unique_ptr<kit::SDlgWke> MakeWebDialog() override {
        return std::make_unique<kit::SDlgWke>(std::make_unique<FakeWkeServices>(m_log));
    }
    // The result is ignored and true is always returned; only the session type is logged.
    bool ReportJobResult(const BatchResult&, int32_t sessionType) override {
        m_log.push_back("job event " + std::to_string(sessionType));
        return true;
    }

private:
    EventLog& m_log;
};

}  // namespace barstest
