#pragma once

// The main window as the program builds it, on the Qt backend's offscreen
// platform: the program's resources, controls, translation and global
// definitions; settings and work folders in a fresh folder per test; a
// 1920 x 1080 screen; scripted pickers, a recording shell and a memory
// clipboard. TestMainDlg stands in for the file list (rows, busy state).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/info/media_info.h"
#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/main/main_dlg.h"
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

namespace mainuitest {

// A set value stands in for the file list's (rows, jobs running); unset,
// the real list answers.
class TestMainDlg : public CMainDlg {
public:
    using CMainDlg::CMainDlg;
    using CMainDlg::IsTakingFiles;
    using CMainDlg::WalkNewsWaits;
    std::optional<int> rows;
    std::optional<bool> busy;
    int removals = 0;

protected:
    int GetRowCount() const override { return rows ? *rows : CMainDlg::GetRowCount(); }
    void RemoveAllRows() override {
        ++removals;
        if (rows) {
            rows = 0;
        } else {
            CMainDlg::RemoveAllRows();
        }
    }
    bool IsBusy() override { return busy ? *busy : CMainDlg::IsBusy(); }
};

// What a tip dialog showed, and how it was answered.
// The name of the window that has the host's focus; empty for none.
std::wstring FocusedName(kit::SHostWnd& host);
// Tab until `name` has the focus; false when a long walk never reaches it.
bool TabTo(kit::SHostWnd& host, const wchar_t* name);

struct TipSeen {
    std::wstring title;
    std::vector<std::wstring> lines;
};

class MemoryClipboard : public kit::IClipboard {
public:
    std::wstring GetText() const override { return m_text; }
    void SetText(const std::wstring& text) override { m_text = text; }

private:
    std::wstring m_text;
};

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;

    std::wstring ConfigPath() const;
    // A main window on the test's settings, created and shown on its list
    // page. `before` runs on the settings between reading and creating.
    std::unique_ptr<TestMainDlg> OpenMain(const std::function<void(OutParamManager&)>& before = {},
                                          MainWindowSeams seams = {});

    // Replaces the screen with one 3840 x 2160 screen at `dpi`.
    void UseOneScreenAt(int dpi);

    kit::CPoint CentreOf(const kit::SWindow* window) const;
    // A click on the named window of the current settings page (or the
    // whole window when the page has none); then, with `waitForPaths`, the
    // loop runs until the window has the answer to a question about a path
    // the click asked (WaitForPathAnswers).
    void ClickNamed(CMainDlg& main, const wchar_t* name, bool waitForPaths = true);
    // Runs the event loop until no question about a path is out.
    void WaitForPathAnswers(CMainDlg& main);
    kit::SWindow* InPage(CMainDlg& main, const wchar_t* name);

    // Runs `act`; answers a tip dialog it opens with "btn_ok" (yes) or
    // "btn_no". The tip's texts when one opened.
    std::optional<TipSeen> AnswerTip(const std::function<void()>& act, bool yes);
    // The same, answered by keys: Tab until `focus` has the focus (none:
    // no button is focused), then `key`.
    std::optional<TipSeen> AnswerTipByKey(const std::function<void()>& act, const wchar_t* focus,
                                          Qt::Key key);
    std::optional<TipSeen> AnswerTipWith(const std::function<void()>& act,
                                         const std::function<void(kit::SHostWnd&)>& answer);
    // Runs the event loop until the files on their way in (walks, add runs,
    // files from outside) have come in or been turned away.
    void WaitForIntake(TestMainDlg& main);
    // Picks item `index` of the page's combo through its drop-down (and
    // waits as ClickNamed does).
    void PickComboItem(CMainDlg& main, const wchar_t* name, int index, bool waitForPaths = true);

    // Writes a small file at `path` that the file list reads as a usable
    // 10 s video (640 x 360, 2000 kbit/s, 128 kbit/s sound) or GIF.
    void AddMedium(const std::string& path, bool gif = false);
    // Seams whose file list reads media facts from AddMedium's files (others
    // are unreadable) and compresses with `backend` (null: the engine).
    MainWindowSeams FakeMediaSeams(std::shared_ptr<ICompressBackend> backend = nullptr);
    // Lists `paths` as the add dialog does, without its window: the usable
    // rows of its worker (media read as FakeMediaSeams reads it), each with
    // the current session's record.
    void ListFiles(CMainDlg& main, const std::vector<std::string>& paths);

    fhtest::TempDir home;
    std::unique_ptr<kittest::qt::FixedScreens> screens;
    std::unique_ptr<kit::SApplication> app;
    kit::SScriptedFileDialogs pickers;
    kit::SRecordingShell shell;
    kit::SScriptedMessageBoxes boxes;
    MemoryClipboard clipboard;
    std::shared_ptr<std::map<std::string, MCMediaInfo>> media =
        std::make_shared<std::map<std::string, MCMediaInfo>>();

private:
    std::unique_ptr<kit::SScopedPlatformServices> m_services;
    std::unique_ptr<ProgramTranslation> m_translation;
    GlobalUiDefs m_defs;
    kit::SAutoRefPtr<kit::IResProvider> m_provider;
    kit::LayoutUnit m_previousUnit;
};

}  // namespace mainuitest
