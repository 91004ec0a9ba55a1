// The stored output folder on a share that stopped answering: the window
// opens without it, tells the user once it has not answered in time and
// keeps it as stored; once the share fails, the default folder takes its
// place, unless the user chose another meanwhile.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/output/app_folders.h"
#include "platform/utf.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/support/silent_share.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;
using namespace std::chrono_literals;

class MainOutputCheckTest : public MainWindowFixture {
protected:
    // Runs the loop until a tip opens by itself; its lines, answered with OK.
    std::vector<std::wstring> WaitForTip(int limitMs) {
        std::vector<std::wstring> lines;
        bool seen = false;
        const ModalOutcome outcome = RunModal(
            [&] {
                ProcessUntil([&] { return seen; }, limitMs);
                return 0;
            },
            [&] {
                const HWND dialog = CMgrDlgRecall::Instance().GetOwnerWindow();
                SHostWnd* tip = SHostWnd::FromHwnd(dialog);
                if (!tip) return;
                seen = true;
                SWindow* box = tip->FindChildByName(L"wnd_tip");
                for (SWindow* line = box ? box->GetFirstChild() : nullptr; line;
                     line = line->GetNextSibling()) {
                    if (!line->GetWindowText().empty()) lines.push_back(line->GetWindowText());
                }
                Click(dialog, CentreOf(tip->FindChildByName(L"btn_ok")));
            },
            limitMs);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        return lines;
    }
};

TEST_F(MainOutputCheckTest, AnOutputFolderThatDoesNotAnswerIsToldAndKeptUntilItFails) {
    const std::filesystem::path mountPoint = home.path() / "share";
    const std::filesystem::path chosen = home.path() / "chosen";
    std::filesystem::create_directories(mountPoint);
    std::filesystem::create_directories(chosen);
    const std::wstring stored = platform::Utf8ToWide((mountPoint / "out").string());
    const std::wstring fallback = GetProductOutputDir(GetDesktopDir(), false);
    struct Case {
        const char* name;
        bool chooseMeanwhile;
    };
    for (const Case& c : {Case{"left as stored", false}, Case{"another chosen", true}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(std::filesystem::path(ConfigPath()))
            << "[PUBLIC]\noutput=" << platform::WideToUtf8(stored) << "\n";
        std::unique_ptr<TestMainDlg> main;
        // Made after the window, so that it goes first and lets the check end.
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        main = OpenMain();
        ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the output folder was never asked";
        EXPECT_EQ(main->Settings().output, stored);

        EXPECT_EQ(WaitForTip(3 * static_cast<int>(kOutputAnswerMs)),
                  (std::vector<std::wstring>{L"The output folder does not answer:", stored,
                                             L"It is checked again when compression starts."}));
        EXPECT_EQ(main->Settings().output, stored) << "replaced without an answer";

        const std::wstring expected = c.chooseMeanwhile ? chosen.wstring() : fallback;
        if (c.chooseMeanwhile) main->Settings().output = expected;
        share.Release();
        EXPECT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000))
            << "the check did not end once the share failed";
        ProcessPending();
        EXPECT_EQ(main->Settings().output, expected);
        auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
        ASSERT_NE(combo, nullptr);
        if (!c.chooseMeanwhile) {
            EXPECT_EQ(combo->GetToolTipText(), fallback);
        }
    }
}

}  // namespace
}  // namespace mainuitest
