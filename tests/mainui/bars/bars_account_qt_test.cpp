// The bars' online side on real windows (Qt offscreen), with an account
// service the test plays and the fake web engine: the start-up sequence,
// the login button and the user's state, account errors, the service's web
// dialogs, the caption menu's online entries, copy-data scripts and the
// advertisement area.

#include <QTimer>
#include <thread>

#include "base/system/copy_data.h"
#include "mainui/bars/account_errors.h"
#include "mainui/bars/caption_name.h"
#include "tests/mainui/bars/bars_fixture.h"
#include "tests/mainui/bars/fake_account.h"
#include "uiext/tip/dlg_tip_china.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace {

using namespace barstest;
using platform::WideToUtf8;

// Answers every web dialog that comes to the front with `code`, noting its
// mode and page (the fake engine's view loads nothing by itself).
class WebDialogAnswerer {
public:
    struct Seen {
        int mode = 0;
        std::wstring page;
    };

    // Polls every 10 ms on the Qt event loop, so dialogs are only answered while a loop runs, such
    // as ProcessPending, ProcessUntil or a modal dialog's own loop. The answerer must therefore be
    // created before the call that opens the dialog.
    explicit WebDialogAnswerer(INT_PTR code) : m_code(code) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
        m_timer.start(10);
    }
    // Filled in the order the dialogs came to the front. Tests compare its size with the number of
    // web dialogs they expect to have opened, which may be none.
    std::vector<Seen> seen;

private:
    // Does nothing when the front window is not a web dialog. It also does nothing when that
    // dialog was already answered, since the dialog can stay in front for a few more ticks after
    // EndDialog. Mode and page are read before the dialog is ended.
    void Check() {
        const HWND front = CMgrDlgRecall::Instance().GetOwnerWindow();
        auto* dlg = dynamic_cast<SDlgWke*>(SHostWnd::FromHwnd(front));
        if (!dlg || front == m_answered) return;
        m_answered = front;
        seen.push_back({dlg->GetMode(), dlg->GetPageUrl()});
        dlg->EndDialog(m_code);
    }

    // The result every web dialog is ended with. In the login-button cases, 2 closes a page with
    // no further effect, while -2 from the user centre makes the bars log out.
    INT_PTR m_code;
    HWND m_answered = nullptr;
    // Declared last, so it is destroyed first: no tick can run Check() against members already
    // gone.
    QTimer m_timer;
};

// What a tip dialog in front showed.
struct TipSeen {
    // Read from the tip's "title_name" child before the answer is clicked, since the click ends
    // the dialog.
    std::wstring title;
    // One entry per line of text the tip shows, as TipLines splits them.
    std::vector<std::wstring> lines;
    std::wstring okText;
    std::wstring noText;
};

// An advertisement manager that only records. It notes the first argument of each click (the
// advertisement's id in these tests) and each user id it is given. Its other overrides do nothing.
class RecordingAdMgr final : public pelku::IBLLAdvertiseMgr {
public:
    void Reserved() override {}
    void OnAdClick(const std::wstring& a, const std::wstring&, const std::wstring&) override {
        clicks.push_back(a);
    }
    void RegisterUI(pelku::IBLLAdvertiseMgrInterface*) override {}
    void SetUserId(const std::wstring& id) override { userIds.push_back(id); }
    std::vector<std::wstring> clicks;
    std::vector<std::wstring> userIds;
};

// Installs the fixture's web engine for the test's lifetime and puts the previous engine back when
// the test ends. This keeps the engine swap from leaking into other tests.
class BarsAccountQt : public BarsQt {
protected:
    BarsAccountQt() { m_previousEngine = webengine::SetWebEngine(&engine); }
    ~BarsAccountQt() override { webengine::SetWebEngine(m_previousEngine); }

    // The bars with the account, start-up done.
    BarsHost& OpenOnline(bool baseVariants = false,
                         std::unique_ptr<CBLLAdvertiseUI> bridge = nullptr,
                         const wchar_t* bottomLayout = nullptr) {
        // The account and progress are the fixture's own, so every entry they log lands in the one
        // `log`.
        BarsOptions options;
        options.account = account;
        options.progress = &progress;
        options.baseVariants = baseVariants;
        options.bridge = std::move(bridge);
        options.bottomLayout = bottomLayout;
        BarsHost& main = Open({}, {}, std::move(options));
        // Runs the start-up work queued by Attach, so the test starts once the window has settled.
        ProcessPending();
        // Clears the start-up entries ("state ...", "progress ...", "start", "sync at start-up")
        // so each test's log holds only what it caused.
        log.clear();
        return main;
    }
    // Reads the tip dialog in front and clicks `answer` in it.
    TipSeen AnswerTip(const wchar_t* answer) {
        TipSeen seen;
        const HWND front = CMgrDlgRecall::Instance().GetOwnerWindow();
        SHostWnd* tip = SHostWnd::FromHwnd(front);
        // With no tip in front, it records a failure and returns an empty TipSeen, so the caller's
        // expectations fail instead of dereferencing a missing dialog.
        if (!tip || !dynamic_cast<SDlgTipChina*>(tip)) {
            ADD_FAILURE() << "no tip dialog in front";
            return seen;
        }
        seen.title = tip->FindChildByName(L"title_name")->GetWindowText();
        seen.lines = TipLines(*tip);
        seen.okText = tip->FindChildByName(L"btn_ok")->GetWindowText();
        seen.noText = tip->FindChildByName(L"btn_no")->GetWindowText();
        // `answer` names the child to click: "btn_ok", "btn_no" or "btn_close". The click lands at
        // its centre, in the tip's own window.
        Click(front, tip->FindChildByName(answer)->GetWindowRect().CenterPoint());
        return seen;
    }
    // Shows "Login" when logged out, otherwise the user's name, possibly shortened.
    std::wstring SignText() const { return host->FindChildByName(L"btn_sign")->GetWindowText(); }

    // Shared by the account and the progress recorder, so their entries interleave in the order
    // they happened.
    EventLog log;
    // A shared_ptr because BarsOptions holds the same account the test keeps changing between
    // cases.
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>(log);
    RecordingProgress progress{log};
    webengine::FakeWebEngine engine;

private:
    // Set by the constructor and restored by the destructor.
    webengine::IWebEngine* m_previousEngine = nullptr;
};

TEST_F(BarsAccountQt, StartUpReportsProgressShowsTheWindowAndChecksForUpdatesOnlyWhenConfirmed) {
    struct Case {
        const char* name;
        bool startResult;
        bool updaterStarts;
        // What Attach logs before it returns.
        EventLog atInit;
        // What is logged once the window's queued work has run.
        EventLog afterwards;
        // One entry per update check the host saw, holding the argument it was given.
        std::vector<bool> updateChecks;
        int closeRequests;
    };
    // Every case logs this much during Attach: the loading state, progress 30, the service's
    // start, progress 60 and the start-up sync.
    const EventLog kInit = {"state 加载中...", "progress 30", "start", "progress 60",
                            "sync at start-up"};
    const Case kCases[] = {
        {"confirmed: done once the window's queue runs",
         true,
         false,
         kInit,
         {"progress 80", "progress 100", "exit"},
         {false},
         0},
        {"confirmed, the updater starts: the window closes",
         true,
         true,
         kInit,
         {"progress 80", "progress 100", "exit"},
         {false},
         1},
        {"not confirmed: shown at once, no update check",
         false,
         true,
         [&] {
             // When the start is not confirmed, progress reaches 100 and the start-up exits during
             // Attach itself. Nothing is left for the queue.
             EventLog log = kInit;
             log.insert(log.end(), {"progress 100", "exit"});
             return log;
         }(),
         {},
         {},
         0},
    };
    // Each case builds its own host instead of using OpenOnline. The start result and
    // updaterStarts must be set before Attach, and Attach's own log must be checked.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        log.clear();
        account->startResult = c.startResult;
        host = std::make_unique<BarsHost>();
        ASSERT_NE(host->Create(nullptr, 100, 100, 870, 200), nullptr);
        host->updaterStarts = c.updaterStarts;
        BarsOptions options;
        options.account = account;
        options.progress = &progress;
        host->Attach({}, {}, std::move(options));
        EXPECT_EQ(log, c.atInit);
        EXPECT_EQ(account->startWindow, host->GetHwnd())
            << "the service's messages go to the main window";
        // Right after Attach the window is visible only when the service did not confirm. A
        // confirmed start shows it later, from the queue.
        EXPECT_EQ(host->IsWindowVisible() != FALSE, !c.startResult);
        EXPECT_TRUE(host->caption->ShowsMainWindow());
        log.clear();
        ProcessPending();
        // The close request comes after the update check, later than one pass of the queue, so the
        // test waits until one is counted.
        if (c.closeRequests > 0) ProcessUntil([&] { return host->closeRequests > 0; });
        EXPECT_EQ(log, c.afterwards);
        EXPECT_TRUE(host->IsWindowVisible()) << "shown whether or not the service confirmed";
        EXPECT_EQ(host->updateChecks, c.updateChecks);
        EXPECT_EQ(host->closeRequests, c.closeRequests);
        // Detached and destroyed before the next case, so no state carries over between cases.
        host->Detach();
        host->DestroyWindow();
        host.reset();
    }
}

// What the updater did is told in English over the shown window, before
// the update check, whether or not the service confirmed the start.
TEST_F(BarsAccountQt, StartUpTellsWhatTheUpdaterDidOverTheShownWindow) {
    // The version as a plain text: GCC 12 at -O3 takes a table's nested
    // strings for uninitialised in its unwinding path (-Wmaybe-uninitialized).
    const struct {
        const char* name;
        bool startResult;
        struct {
            UpdateOutcome outcome;
            const char* version;
        } result;
        std::wstring line;
    } cases[] = {
        {"updated", true, {UpdateOutcome::Updated, "268"}, L"Updated to version 268"},
        {"rolled back, not confirmed",
         false,
         {UpdateOutcome::RolledBack, "268"},
         L"Version 268 did not start; the previous version is back"},
        {"a system install",
         true,
         {UpdateOutcome::SystemInstall, ""},
         L"Installed for all users: update it through the system's packages"},
        {"no update key",
         true,
         {UpdateOutcome::NoUpdateKey, ""},
         L"This installation has no update key; nothing was changed"},
        {"a full disk",
         true,
         {UpdateOutcome::NoSpace, "268"},
         L"Not enough disk space for the update; nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->startResult = c.startResult;
        host = std::make_unique<BarsHost>();
        ASSERT_NE(host->Create(nullptr, 100, 100, 870, 200), nullptr);
        BarsOptions options;
        options.account = account;
        options.progress = &progress;
        options.startupTip = MakeUpdateResultTip(UpdateResult{c.result.outcome, c.result.version});
        int tips = 0;
        TipSeen seen;
        bool windowShown = false;
        // Starts non-empty, so the emptiness check below fails if the tip script never ran and
        // never copied the real checks.
        std::vector<bool> checksBefore = {true};
        // The first function starts the bars, which show the tip modally. The second runs while
        // the tip is in front: it records what it sees, then answers OK.
        const ModalOutcome outcome = RunModal(
            [&] {
                host->Attach({}, {}, std::move(options));
                ProcessPending();
                return 0;
            },
            [&] {
                ++tips;
                windowShown = host->IsWindowVisible() != FALSE;
                checksBefore = host->updateChecks;
                seen = AnswerTip(L"btn_ok");
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        EXPECT_EQ(tips, 1);
        EXPECT_EQ(seen.title, L"Tips");
        EXPECT_EQ(seen.lines, std::vector<std::wstring>{c.line});
        EXPECT_TRUE(windowShown);
        // The tip came before any update check.
        EXPECT_TRUE(checksBefore.empty());
        // After the tip is answered, only a confirmed start checks for updates, once.
        EXPECT_EQ(host->updateChecks.size(), c.startResult ? 1u : 0u);
        host->Detach();
        host->DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsAccountQt, CaptionShowsTheUserTheServiceReports) {
    struct Case {
        const char* name;
        bool enabled;
        bool loggedIn;
        std::wstring avatar;
        bool signShown;
        std::wstring signText;
        std::wstring signTip;
        bool headShown;
        std::wstring headUrl;
    };
    // Loaded as given: only https avatars reach the head image. The file and plain http cases
    // below keep the head shown with no address.
    const std::wstring kAvatar = L"https://127.0.0.1:1/ann.png";
    const Case kCases[] = {
        {"logged out", true, false, L"", true, L"Login", L"Click here to login", false, L""},
        {"logged in with an avatar", true, true, kAvatar, true, L"Ann Example", L"Ann Example",
         true, kAvatar},
        {"logged in, a local file as avatar: not loaded", true, true, L"file:///etc/passwd", true,
         L"Ann Example", L"Ann Example", true, L""},
        {"logged in, a plain http avatar: not loaded", true, true, L"http://cdn.test/a.png", true,
         L"Ann Example", L"Ann Example", true, L""},
        {"account switched off: no login at all", false, true, kAvatar, false, L"", L"", false,
         L""},
    };
    BarsHost& main = OpenOnline();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        account->accountEnabled = c.enabled;
        // Reset before each case, so a user logged in by the previous case does not leak into a
        // logged-out one.
        account->loggedIn = false;
        if (c.loggedIn) account->LogIn(L"u1", L"Ann Example", c.avatar);
        // Code 0 carries no account error, so the caption only redraws the user's state.
        main.SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        ProcessPending();
        EXPECT_EQ(Visible(L"btn_sign"), c.signShown);
        EXPECT_EQ(Visible(L"img_head"), c.headShown);
        if (c.signShown) {
            EXPECT_EQ(SignText(), c.signText);
            EXPECT_EQ(host->FindChildByName(L"btn_sign")->GetToolTipText(), c.signTip);
        }
        auto* head = host->FindChildByName2<SImageWndEx>(L"img_head");
        ASSERT_NE(head, nullptr);
        // With the account switched off, the head image's address and style are left unchecked.
        if (c.enabled) {
            EXPECT_EQ(head->GetUrl(), c.headUrl);
            EXPECT_EQ(head->GetClassStyleName(),
                      c.headShown ? L"gcls_md_head_show" : L"gcls_md_head_hide");
        }
    }
    // The loop only reads the account's state, so nothing may be logged.
    EXPECT_TRUE(log.empty()) << "showing the state asks nothing of the service";
}

TEST_F(BarsAccountQt, ALongUserNameIsShortenedToTheRoomLeftAndShownAsPlainText) {
    // 60 characters from the service, with direction overrides and markup.
    const std::wstring kLong =
        L"\u202EAnnabelle-Josephine <b>Montgomery</b>\u2066 of the Valleys\u2069 & Co\u202C";
    const std::wstring kPlain = L"Annabelle-Josephine <b>Montgomery</b> of the Valleys & Co";
    struct Case {
        const char* what;
        int scale;
        int width;  // of the window, in pixels
        std::wstring name;
        std::wstring plain;
        bool shortened;
    };
    const Case kCases[] = {
        {"long name in a narrow window", 100, 760, kLong, kPlain, true},
        {"the window made wide: all of it", 100, 1500, kLong, kPlain, false},
        {"and narrow again", 100, 760, kLong, kPlain, true},
        {"markup is shown as it is", 100, 760, L"<i>Ann</i> &amp; <br/>", L"<i>Ann</i> &amp; <br/>",
         false},
        {"a control in the middle becomes a blank", 100, 760, L"Ann\nExample\t1", L"Ann Example 1",
         false},
        {"long name at 200 %", 200, 1520, kLong, kPlain, true},
        // Cut before the caption measures it: in full it stalls the window.
        {"a name of 20 000 characters", 100, 1500, std::wstring(20000, L'M'),
         std::wstring(mainui::kMaxShownNameLength, L'M') + L"...", true},
    };
    // True for C0 controls, DEL and the C1 range, and the bidi embeddings, overrides and isolates.
    // None of them may reach the shown text.
    auto isControl = [](wchar_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    OpenOnline();
    // Cleared so the first case always logs in and sends the state change.
    account->name.clear();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        host->SetScale(c.scale);
        ASSERT_EQ(host->GetScale(), c.scale);
        const CRect at = host->GetWindowRect();
        // Only the width changes. Left, top and height stay as they were.
        host->MoveWindow(at.left, at.top, c.width, at.Height());
        // The same name again is left to the window's size alone.
        if (c.name != account->name) {
            account->LogIn(L"u1", c.name, L"");
            host->SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        }
        ProcessPending();

        SWindow* sign = host->FindChildByName(L"btn_sign");
        const std::wstring shown = sign->GetWindowText();
        // The tooltip holds `plain`: the full name without controls, or for the 20 000-character
        // case the name cut to kMaxShownNameLength followed by "...".
        EXPECT_EQ(sign->GetToolTipText(), c.plain) << "the tip has the whole (or the cut) name";
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), isControl), 0);
        if (c.shortened) {
            // More than the three dots, so some of the name comes before the ellipsis.
            ASSERT_GT(shown.size(), 3u);
            EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
            // rfind(x, 0) == 0 means `plain` starts with x. The shown text minus "..." must be a
            // prefix of the name.
            EXPECT_EQ(c.plain.rfind(shown.substr(0, shown.size() - 3), 0), 0u)
                << "a head of the name";
        } else {
            EXPECT_EQ(shown, c.plain);
        }
        // The name and every button after it stay inside the window, in order.
        const int right = host->GetWindowRect().Width();
        // Starts at the name's own left edge. Each next button must begin at or after the right
        // edge of the one before it, and end within the window's width.
        int left = sign->GetWindowRect().left;
        for (const wchar_t* name :
             {L"btn_sign", L"btn_menu", L"btn_min", L"btn_max", L"btn_close"}) {
            SCOPED_TRACE(platform::WideToUtf8(name));
            const SWindow* w = host->FindChildByName(name);
            ASSERT_TRUE(w->IsVisible(TRUE));
            const CRect rect = w->GetWindowRect();
            EXPECT_GE(rect.left, left);
            EXPECT_LE(rect.right, right);
            EXPECT_GT(rect.Width(), 0);
            left = rect.right;
        }
        // The kit's hit test finds each window button at its centre.
        for (const wchar_t* name : {L"btn_menu", L"btn_min", L"btn_max", L"btn_close"}) {
            const SWindow* w = host->FindChildByName(name);
            // The centre of each button must hit that button and not the name laid over it.
            EXPECT_EQ(host->GetRoot()->SwndFromPoint(Centre(name)), w->GetSwnd())
                << platform::WideToUtf8(name);
        }
    }
}

TEST_F(BarsAccountQt, AccountErrorTextsInEnglish) {
    const std::wstring kUserInfo = L"Failed to retrieve user information, please log in again";
    const struct {
        intptr_t code;
        std::wstring text;
    } kCases[] = {
        {-10001, L"Network error, please log in again"},
        {-10002, L"Json parse error from server, please log in again"},
        {-10003, kUserInfo},
        {-1, kUserInfo},
        {-10,
         L"The current account has reached the maximum number of devices that can log in at one "
         L"time"},
        {-10005, L"An unknown error occurred while retrieving user information"},
        {-10006, L"Unable to synchronize user information"},
        {-4, L"Unknown error, please contact customer service"},
        {0, L"Unknown error, please contact customer service"},
        {1, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AccountErrorText(c.code), c.text);
    }
}

TEST_F(BarsAccountQt, AnAccountErrorLogsOutAndAsksToLogInAgain) {
    struct Case {
        const char* name;
        UINT message;
        intptr_t code;
        const wchar_t* answer;
        bool asked;
        bool loginOpens;
    };
    // Through WM_USER_STATE_CHANGED any error code asks, including the unknown -77. Through
    // WM_ACCOUNT_ERROR only the device limit (-10) asks, and -10003 does nothing.
    const Case kCases[] = {
        {"token refused, log in again", WM_USER_STATE_CHANGED, -10003, L"btn_ok", true, true},
        {"server error, cancelled", WM_USER_STATE_CHANGED, -10005, L"btn_no", true, false},
        {"unknown code, closed", WM_USER_STATE_CHANGED, -77, L"btn_close", true, false},
        {"no error: nothing", WM_USER_STATE_CHANGED, 1, nullptr, false, false},
        {"device limit, log in again", WM_ACCOUNT_ERROR, -10, L"btn_ok", true, true},
        {"another account error: nothing", WM_ACCOUNT_ERROR, -10003, nullptr, false, false},
    };
    BarsHost& main = OpenOnline();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts logged in, with the name on the button, so a logout shows as "Login"
        // afterwards.
        account->LogIn(L"u1", L"Ann Example", L"");
        main.SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        log.clear();
        // Ends the login page, if one opens, with 2. That closes it without a logout of its own.
        WebDialogAnswerer answerer(2);
        TipSeen tip;
        // A tip is modal, so it must be answered from inside RunModal. Without a question the
        // message returns at once.
        if (c.asked) {
            const ModalOutcome outcome = RunModal(
                [&] {
                    main.SendMessage(c.message, 0, c.code);
                    return 0;
                },
                [&] { tip = AnswerTip(c.answer); });
            ASSERT_TRUE(outcome.scriptRan);
            EXPECT_FALSE(outcome.timedOut);
        } else {
            main.SendMessage(c.message, 0, c.code);
        }
        ProcessPending();
        if (c.asked) {
            EXPECT_EQ(tip.title, L"Tips");
            EXPECT_EQ(tip.lines, std::vector<std::wstring>{AccountErrorText(c.code)});
            EXPECT_EQ(tip.okText, L"Login Again");
            EXPECT_EQ(tip.noText, L"Cancel");
        }
        EventLog expected;
        // Only a case that asks logs out, and it logs out before the question is shown. Only an OK
        // answer then opens a new login session and the login page.
        if (c.asked) expected.push_back("logout");
        if (c.loginOpens) expected.insert(expected.end(), {"trigger 0", "login page"});
        EXPECT_EQ(log, expected);
        ASSERT_EQ(answerer.seen.size(), c.loginOpens ? 1u : 0u);
        if (c.loginOpens) {
            EXPECT_EQ(answerer.seen[0].mode, WkeDlgMode_LoginOvs);
            EXPECT_EQ(answerer.seen[0].page, kLoginPage);
        }
        EXPECT_EQ(SignText(), c.asked ? L"Login" : L"Ann Example");
        // Once the answerer has ended the login page, the caption no longer counts it as open.
        EXPECT_FALSE(main.caption->IsLoginDialogOpen());
    }
}

TEST_F(BarsAccountQt, ASecondAccountErrorWhileOneIsAskedAsksNothingMore) {
    BarsHost& main = OpenOnline();
    account->LogIn(L"u1", L"Ann Example", L"");
    HWND first = nullptr;
    HWND frontAfterSecond = nullptr;
    const ModalOutcome outcome = RunModal(
        [&] {
            // Code -10003 in the state change raises the first question.
            main.SendMessage(WM_USER_STATE_CHANGED, 0, -10003);
            return 0;
        },
        [&] {
            first = CMgrDlgRecall::Instance().GetOwnerWindow();
            // Sent while the first tip is still modal. It still logs out, which gives the second
            // "logout", but it must not stack a second tip.
            main.SendMessage(WM_ACCOUNT_ERROR, 0, -10);
            frontAfterSecond = CMgrDlgRecall::Instance().GetOwnerWindow();
            // Cancelling opens no login page, so only the two logouts are logged.
            AnswerTip(L"btn_no");
        });
    ASSERT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(outcome.timedOut);
    ProcessPending();
    EXPECT_EQ(frontAfterSecond, first) << "no second question over the first";
    EXPECT_EQ(log, (EventLog{"logout", "logout"}));
    EXPECT_EQ(SignText(), L"Login");
}

TEST_F(BarsAccountQt, LoginButtonOpensThePageOfTheUsersState) {
    struct Case {
        const char* name;
        bool baseVariant;
        bool loggedIn;
        bool deviceLimit;
        // -2 from the user centre makes the bars log out; 2 leaves the user as they were.
        INT_PTR pageResult;  // how the page ends its dialog
        int mode;            // 0: no dialog
        std::wstring page;
        EventLog log;
        bool loggedInAfter;
    };
    const Case kCases[] = {
        {"logged out",
         false,
         false,
         false,
         2,
         WkeDlgMode_LoginOvs,
         kLoginPage,
         {"trigger 0", "login page"},
         false},
        {"logged out, base caption",
         true,
         false,
         false,
         2,
         WkeDlgMode_Login,
         kLoginPage,
         {"trigger 0", "login page"},
         false},
        {"logged in: the user centre",
         false,
         true,
         false,
         2,
         WkeDlgMode_UserCenterOvs,
         kUserCenterPage,
         {},
         true},
        {"logged in, base caption",
         true,
         true,
         false,
         2,
         WkeDlgMode_UserCenter,
         kUserCenterPage,
         {},
         true},
        {"the user logs out in the user centre",
         false,
         true,
         false,
         -2,
         WkeDlgMode_UserCenterOvs,
         kUserCenterPage,
         {"logout"},
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Opened per case because the caption variant, base or Ovs, is fixed when the bars are
        // built.
        BarsHost& main = OpenOnline(c.baseVariant);
        account->loggedIn = false;
        if (c.loggedIn) account->LogIn(L"u1", L"Ann Example", L"");
        main.SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        ProcessPending();
        log.clear();
        WebDialogAnswerer answerer(c.pageResult);
        // The script has nothing to do: the answerer's timer ends the web dialog from inside the
        // modal loop.
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(main.GetHwnd(), Centre(L"btn_sign"));
                return 0;
            },
            [] {});
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].mode, c.mode);
        EXPECT_EQ(answerer.seen[0].page, c.page);
        // The last page the engine loaded is the one the dialog asked for.
        ASSERT_FALSE(engine.loads.empty());
        EXPECT_EQ(engine.loads.back(), c.page) << "the page is loaded in the dialog's view";
        EXPECT_EQ(log, c.log) << "a fresh login session before the page's address";
        EXPECT_EQ(SignText(), c.loggedInAfter ? L"Ann Example" : L"Login");
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsAccountQt, LoginButtonAtTheDeviceLimitLogsOutAndAsks) {
    const struct {
        const wchar_t* answer;
        size_t loginDialogs;
    } kCases[] = {{L"btn_ok", 1}, {L"btn_no", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.answer));
        BarsHost& main = OpenOnline();
        account->LogIn(L"u1", L"Ann Example", L"");
        // Set after LogIn, so the state change below shows the user. The click then finds the
        // account at its device limit.
        account->deviceLimit = true;
        main.SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        log.clear();
        WebDialogAnswerer answerer(2);
        TipSeen tip;
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(main.GetHwnd(), Centre(L"btn_sign"));
                return 0;
            },
            [&] { tip = AnswerTip(c.answer); });
        ASSERT_TRUE(outcome.scriptRan);
        ProcessPending();
        // The tip shows the device-limit text for code -10. Only OK opens the login dialog
        // afterwards.
        EXPECT_EQ(tip.lines, std::vector<std::wstring>{AccountErrorText(-10)});
        // The logout comes before anything the answer leads to.
        EXPECT_EQ(log.front(), "logout");
        EXPECT_EQ(answerer.seen.size(), c.loginDialogs);
        EXPECT_EQ(SignText(), L"Login");
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsAccountQt, OpenLoginDialogFollowsTheAccountsMessagesAndScripts) {
    struct Case {
        const char* name;
        bool baseVariant;
        bool closedByLogin;  // the completed login ends the dialog
    };
    const Case kCases[] = {
        {"base login page: closed by the completed login", true, true},
        {"Ovs login page: its page ends it", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BarsHost& main = OpenOnline(c.baseVariant);
        account->loggedIn = false;
        main.SendMessage(WM_USER_STATE_CHANGED, 0, 0);
        bool stillOpen = false;
        std::vector<std::wstring> scripts;
        bool unhandledScript = true;
        size_t reloads = 0;
        std::wstring tipLine;
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(main.GetHwnd(), Centre(L"btn_sign"));
                return 0;
            },
            [&] {
                // The most recent view is the open login page's view.
                webengine::FakeWebView* view = engine.LastView();
                ASSERT_NE(view, nullptr);
                // A script record reaches the open login page.
                ShareCode::CopyDataPacket record;
                record.code = kCopyDataLoginScript;
                const std::wstring script = L"onLogin(\"x\")";
                // A record is taken, and true is returned, only while a login page is open. Its
                // script reaches the page unchanged.
                EXPECT_TRUE(ShareCode::SendCopyDataRecord(record, main.GetHwnd(), 0, &script));
                scripts = view->scripts;
                // An account error while it is open: asked, then the login page again.
                const size_t loadsBefore = view->loads.size();
                const ModalOutcome inner = RunModal(
                    [&] {
                        main.SendMessage(WM_USER_STATE_CHANGED, 0, -10001);
                        return 0;
                    },
                    [&] { tipLine = AnswerTip(L"btn_no").lines.at(0); });
                EXPECT_TRUE(inner.scriptRan);
                reloads = view->loads.size() - loadsBefore;
                // The login completes.
                account->LogIn(L"u1", L"Ann Example", L"");
                // wParam 1 with code 0 marks a completed login. The base login page is closed by
                // it, while the Ovs page stays open for its own page to end.
                main.SendMessage(WM_USER_STATE_CHANGED, 1, 0);
                ProcessPending();
                auto* dlg = dynamic_cast<SDlgWke*>(
                    SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow()));
                stillOpen = dlg != nullptr;
                // Ends the Ovs page here, so the outer modal loop can return.
                if (dlg) dlg->EndDialog(1);
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        EXPECT_EQ(scripts, std::vector<std::wstring>{L"onLogin(\"x\")"});
        EXPECT_EQ(tipLine, L"Network error, please log in again");
        EXPECT_EQ(reloads, 1u);
        EXPECT_EQ(stillOpen, !c.closedByLogin);
        EXPECT_EQ(SignText(), L"Ann Example");
        EXPECT_FALSE(main.caption->IsLoginDialogOpen());

        // No login page open: the record is not taken.
        ShareCode::CopyDataPacket record;
        record.code = kCopyDataLoginScript;
        const std::wstring script = L"x()";
        // With the page closed the record is refused, so SendCopyDataRecord returns false.
        unhandledScript = !ShareCode::SendCopyDataRecord(record, main.GetHwnd(), 0, &script);
        EXPECT_TRUE(unhandledScript);
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsAccountQt, CaptionMenuAndServiceMessagesReachTheService) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool loggedIn;
        std::wstring squrl;
        EventLog log;
        std::vector<std::wstring> urls;
    };
    const std::wstring kCommunity = L"https://community.example/";
    const Case kCases[] = {
        {"customer service from the menu",
         WM_COMMAND,
         kBarCmdCustomerService,
         false,
         L"",
         {"customer service pc_menu"},
         {}},
        {"customer service the service asks for",
         WM_OPEN_CUSTOMER_SERVICE,
         0,
         false,
         L"",
         {"customer service pc_login"},
         {}},
        {"sync notice", WM_USER_SYNC_NOTICE, 0, false, L"", {"trigger 2", "sync after notice"}, {}},
        {"community from the service",
         WM_COMMAND,
         kBarCmdCommunity,
         false,
         L"https://sq.example/t",
         {},
         {L"https://sq.example/t"}},
        {"community configured", WM_COMMAND, kBarCmdCommunity, false, L"", {}, {kCommunity}},
        {"community for a user: through the service",
         WM_COMMAND,
         kBarCmdCommunity,
         true,
         L"",
         {},
         {L"https://svc.test/Index/UserLogin/callmysoft?built=1"}},
        {"not a menu command: ignored",
         WM_COMMAND,
         MAKEWPARAM(kBarCmdCustomerService, 1),
         false,
         L"",
         {},
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BarsHost& main = [&]() -> BarsHost& {
            BarsOptions options;
            options.account = account;
            options.progress = &progress;
            // A configured community address, used when the service gives no "squrl".
            CaptionValues values;
            values.defaultCommunityUrl = kCommunity;
            return Open(values, {}, std::move(options));
        }();
        ProcessPending();
        account->loggedIn = false;
        // The id holds a quote so that its escaping in the JSON can be checked.
        if (c.loggedIn) account->LogIn(L"u\"1", L"Ann", L"");
        // A non-empty "squrl" is opened as it is. An empty one falls back to the configured
        // address, or, for a logged-in user, to the address the service builds.
        account->serverValues[L"squrl"] = c.squrl;
        account->pageUrlCalls.clear();
        log.clear();
        shell.calls.clear();
        main.SendMessage(c.message, c.wParam, 0);
        ProcessPending();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(OpenedUrls(), c.urls);
        // The caption keeps its commands; others go on to the main window.
        const bool fromMenu = c.message == WM_COMMAND && HIWORD(c.wParam) == 0;
        // Only a WM_COMMAND that is not from the menu goes on to the main window, carrying its low
        // word as the command.
        EXPECT_EQ(main.commands, c.message == WM_COMMAND && !fromMenu
                                     ? std::vector<UINT>{LOWORD(c.wParam)}
                                     : std::vector<UINT>{});
        if (c.loggedIn) {
            // The address and the user as one JSON object, quotes escaped.
            ASSERT_EQ(account->pageUrlCalls.size(), 1u);
            // The arguments are the JSON with u_id and url, then the path, then the base address.
            EXPECT_EQ(
                account->pageUrlCalls[0],
                (std::vector<std::wstring>{L"{\"u_id\":\"u\\\"1\",\"url\":\"" + kCommunity + L"\"}",
                                           L"Index/UserLogin/callmysoft?", L"https://svc.test/"}));
        }
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }

    // About: the service's page in the web dialog.
    BarsHost& main = OpenOnline();
    WebDialogAnswerer answerer(2);
    RunModal(
        [&] {
            main.SendMessage(WM_COMMAND, kBarCmdAbout, 0);
            return 0;
        },
        [] {});
    ProcessPending();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].mode, WkeDlgMode_About);
    EXPECT_EQ(answerer.seen[0].page, kAboutPage);
}

TEST_F(BarsAccountQt, OvsBottomKeepsTheAdvertisementAreaHiddenAndRequestsNothing) {
    account->adEnabled = true;
    auto manager = std::make_unique<RecordingAdMgr>();
    // The Ovs bottom is opened with advertisements on and a bridge in place. Even so, it must make
    // no advertisement view, page request or load.
    BarsHost& main = OpenOnline(false, std::make_unique<CBLLAdvertiseUI>(manager.get()));
    EXPECT_FALSE(Visible(L"ui_ad"));
    EXPECT_EQ(main.bottom->GetAdView(), nullptr);
    EXPECT_TRUE(account->pageUrlCalls.empty()) << "no advertisement page";
    EXPECT_TRUE(engine.loads.empty());
    // A status script finds no page: the record is not taken.
    ShareCode::CopyDataPacket record;
    record.code = kCopyDataAdScript;
    const std::wstring script = L"adStatus(\"1\")";
    // No advertisement page exists, so the status record is refused.
    EXPECT_FALSE(ShareCode::SendCopyDataRecord(record, main.GetHwnd(), 0, &script));
    // Customer service is the configured page in this variant, not the service's.
    main.bottom->ContactCustomerService();
    EXPECT_TRUE(log.empty());
    main.Detach();
}

TEST_F(BarsAccountQt, BaseBottomShowsTheAdvertisementPageOnceLoadedAndRunsItsStatuses) {
    struct Case {
        const char* name;
        bool adEnabled;
        bool loads;
    };
    const Case kCases[] = {{"advertisements on", true, true}, {"advertisements off", false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        account->adEnabled = c.adEnabled;
        account->pageUrlCalls.clear();
        engine.loads.clear();
        // A new manager per case. The bridge handed to the bars refers to it.
        RecordingAdMgr manager;
        auto bridgeOwned = std::make_unique<CBLLAdvertiseUI>(&manager);
        // Kept before ownership moves into the options, so the test can push statuses through the
        // bridge later.
        CBLLAdvertiseUI* bridge = bridgeOwned.get();
        // A base bottom with the advertisement layout. Its view exists even when advertisements
        // are off.
        BarsHost& main = OpenOnline(true, std::move(bridgeOwned), L"LAYOUT:PART_BOTTOM_AD");
        SWkeWebkit* view = main.bottom->GetAdView();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(Visible(L"ui_ad")) << "hidden until its page has loaded";
        // With advertisements off, the service is not asked for an address and nothing is loaded.
        if (!c.loads) {
            EXPECT_TRUE(account->pageUrlCalls.empty());
            EXPECT_TRUE(engine.loads.empty());
            main.Detach();
            main.DestroyWindow();
            host.reset();
            continue;
        }
        ASSERT_EQ(account->pageUrlCalls.size(), 1u);
        // The page's address is built from the dev/theme JSON, the path and the advertisement base
        // address.
        EXPECT_EQ(account->pageUrlCalls[0],
                  (std::vector<std::wstring>{L"{\"dev\":\"soui\",\"theme\":\"default\"}",
                                             L"Index/Ad/newClientAd?", L"https://ads.test/"}));
        webengine::FakeWebView* page = engine.LastView();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->loads,
                  std::vector<std::wstring>{L"https://ads.test/Index/Ad/newClientAd?built=1"});
        // Only a successful load shows the area.
        page->FinishLoad(true);
        ProcessPending();
        EXPECT_TRUE(Visible(L"ui_ad"));

        // A status from the library's thread reaches the page as one script
        // through the main window's copy-data record.
        const std::wstring status = L"it's \\ a\nb\"";
        // Pushed from another thread and joined. The script arrives later, through the main
        // window's copy-data record, so the test waits for it.
        std::thread pusher([&] { bridge->PushAdStatus(status); });
        pusher.join();
        EXPECT_TRUE(ProcessUntil([&] { return !page->scripts.empty(); }));
        EXPECT_EQ(page->scripts,
                  std::vector<std::wstring>{CBLLAdvertiseUI::AdStatusScript(status)});

        // A click on an advertisement tells the library who the user is.
        account->LogIn(L"u7", L"Ann", L"");
        page->Call(L"adClick", {webengine::WebValue{L"ad-1"}}, L"https://ads.test");
        page->Call(L"adClick", {webengine::WebValue{L"ad-2"}}, L"https://svc.test");
        EXPECT_EQ(manager.userIds, std::vector<std::wstring>{L"u7"});
        EXPECT_EQ(manager.clicks, std::vector<std::wstring>{L"ad-1"});

        // A page that fails hides the area again; customer service is the
        // service's in this variant.
        page->FinishLoad(false);
        ProcessPending();
        EXPECT_FALSE(Visible(L"ui_ad"));
        log.clear();
        Click(main.GetHwnd(), Centre(L"btn_customer"));
        ProcessPending();
        // In the base variant the customer button goes to the service, logged with "pc_button" as
        // its source.
        EXPECT_EQ(log, EventLog{"customer service pc_button"});
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

}  // namespace
