// The real program taken through a user's whole journey, one step after the
// other as the window allows: the source added through the add dialog
// ("Adding files…"), Compress All, the job writing and ending, the end box
// closed, then the files a later copy hands over added too. Each step is
// printed on standard output as it begins ("step NAME"), and "ready" once
// the window takes files from a later copy (the test starts one then);
// "done" at the end. Any other dialog the journey meets (a notice, a
// question) is closed as a user would after a moment. Nothing of the
// user's folders is read here: the test may put them on a share that stops
// answering.
//
//   program_journey_driver SOURCE

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/system/window_helpers.h"
#include "kit/host/shost_wnd.h"
#include "mainui/analysis/dlg_analy_file.h"
#include "mainui/main/main_dlg.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_main.h"
#include "program/program_ui.h"
#include "uiext/dialog/dlg_base.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 50;
// How long another dialog stays before it is closed.
constexpr auto kDialogStays = std::chrono::milliseconds(300);

enum class Step { window, add, compress, compressing, endBox, handOver, done };

std::string g_source;
Step g_step = Step::window;
int g_rowsBefore = 0;
bool g_sawBusy = false;
kit::SHostWnd* g_dialog = nullptr;
Clock::time_point g_dialogSince;

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

void Enter(Step step, const char* name) {
    g_step = step;
    Say((std::string("step ") + name).c_str());
}

// The dialog in front of the window; null when the window is in front.
kit::SHostWnd* FrontDialog(const CMainDlg& main) {
    kit::SHostWnd* front = kit::SHostWnd::FromHwnd(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
    return front != nullptr && front != &main ? front : nullptr;
}

// Closes a dialog that is not the add dialog once it has stayed a moment;
// true while one is in front.
bool HandleDialog(const CMainDlg& main) {
    kit::SHostWnd* front = FrontDialog(main);
    if (front == nullptr) {
        g_dialog = nullptr;
        return false;
    }
    // The add dialog ends itself.
    if (dynamic_cast<SDlgAnalyFile*>(front) != nullptr) return true;
    if (front != g_dialog) {
        g_dialog = front;
        g_dialogSince = Clock::now();
        return true;
    }
    if (Clock::now() - g_dialogSince < kDialogStays) return true;
    if (auto* dialog = dynamic_cast<kit::SDlgBase*>(front)) {
        // The batch's end box is the journey's; any other is met on the way.
        if (g_step == Step::compressing) Enter(Step::endBox, "end-box");
        dialog->EndDialog(kit::IDCANCEL);
    }
    g_dialog = nullptr;
    return true;
}

void Advance(CMainDlg& main) {
    if (HandleDialog(main)) return;
    FileAdapter* list = main.List();
    if (list == nullptr) return;
    switch (g_step) {
        case Step::window:
            Enter(Step::add, "add");
            g_rowsBefore = list->GetItemCount();
            main.OpenFiles({platform::Utf8ToWide(g_source)});
            return;
        case Step::add:
            if (list->GetItemCount() <= g_rowsBefore) return;
            Enter(Step::compress, "compress");
            if (kit::SWindow* button = main.FindChildByName(L"btn_video_start")) {
                button->FireCommand();
            }
            return;
        case Step::compress:
            g_sawBusy = g_sawBusy || main.IsCompressing();
            if (!g_sawBusy) return;
            Enter(Step::compressing, "compressing");
            return;
        case Step::compressing:
        case Step::endBox:
            if (main.IsCompressing()) return;
            Enter(Step::handOver, "hand-over");
            g_rowsBefore = list->GetItemCount();
            Say("ready");
            return;
        case Step::handOver:
            if (list->GetItemCount() <= g_rowsBefore) return;
            Enter(Step::done, "done");
            return;
        case Step::done:
            return;
    }
}

void Arm() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        const auto hwnd = ShareCode::FindWindowByText(kProgramHostClass, L"");
        if (auto* main = dynamic_cast<CMainDlg*>(kit::SHostWnd::FromHwnd(hwnd))) Advance(*main);
    });
    timer->start(kPollMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: program_journey_driver SOURCE\n", stderr);
        return 2;
    }
    g_source = argv[1];
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    char* programArgs[] = {argv[0], nullptr};
    return RunProgram(1, programArgs);
}
