// The real program on whatever window system it finds, given its command
// line, telling a test what its main window holds: every 50 ms, when it has
// changed, STATE is written again (whole, by a rename) with the page shown,
// the listed files and the rows of an open report of files turned away.
//
//   program_state_driver STATE [PROGRAM ARGUMENTS...]
//
//   page 1
//   row /home/u/a.mp4
//   report A GIF: add it on the GIF page
//   report /home/u/c.gif

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/system/window_helpers.h"
#include "kit/host/shost_wnd.h"
#include "mainui/main/main_dlg.h"
#include "mainui/result/dlg_filter_result.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_main.h"
#include "program/program_ui.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

constexpr int kPollMs = 50;

std::string g_statePath;
std::string g_written;

std::string Snapshot() {
    const auto hwnd = ShareCode::FindWindowByText(kProgramHostClass, L"");
    auto* main = dynamic_cast<CMainDlg*>(kit::SHostWnd::FromHwnd(hwnd));
    if (main == nullptr || main->List() == nullptr) return {};
    std::string text = "page " + std::to_string(main->Settings().sessiontype) + "\n";
    FileAdapter& list = *main->List();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        text += "row " + platform::WideToUtf8(list.Row(i)->Text(ItemFileList::SourcePath)) + "\n";
    }
    const kit::HWND owner = kit::CMgrDlgRecall::Instance().GetOwnerWindow();
    if (auto* report = dynamic_cast<SDlgFilterResult*>(kit::SHostWnd::FromHwnd(owner))) {
        for (const FilterRow& row : report->GetAdapter().GetRows()) {
            text += "report " + platform::WideToUtf8(row.text) + "\n";
        }
    }
    return text;
}

void Write() {
    const std::string text = Snapshot();
    if (text.empty() || text == g_written) return;
    const std::string temporary = g_statePath + ".new";
    std::ofstream(temporary, std::ios::trunc) << text;
    std::error_code error;
    std::filesystem::rename(temporary, g_statePath, error);
    if (!error) g_written = text;
}

void Arm() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &Write);
    timer->start(kPollMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: program_state_driver STATE [PROGRAM ARGUMENTS...]\n", stderr);
        return 2;
    }
    g_statePath = argv[1];
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    std::vector<char*> programArgs{argv[0]};
    for (int i = 2; i < argc; ++i) programArgs.push_back(argv[i]);
    programArgs.push_back(nullptr);
    return RunProgram(static_cast<int>(programArgs.size()) - 1, programArgs.data());
}
