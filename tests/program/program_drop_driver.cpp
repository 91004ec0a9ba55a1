// The real program on whatever window system it finds, with files dropped
// on its main window once the file TRIGGER exists: a stand-in for a drop
// from a file manager, for tests on a real X server that watch what the
// add run shows.
//
//   program_drop_driver TRIGGER PATH...

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "base/system/window_helpers.h"
#include "kit/host/shost_wnd.h"
#include "mainui/main/main_dlg.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_main.h"
#include "program/program_ui.h"

namespace {

constexpr int kPollMs = 50;

std::string g_trigger;
std::vector<std::wstring> g_paths;

// One step on the UI thread; false once the files are dropped.
bool Step() {
    if (::access(g_trigger.c_str(), F_OK) != 0) return true;
    const auto hwnd = ShareCode::FindWindowByText(kProgramHostClass, L"");
    auto* main = dynamic_cast<CMainDlg*>(kit::SHostWnd::FromHwnd(hwnd));
    if (main == nullptr || main->List() == nullptr) return true;
    main->OnDropFiles(g_paths);
    return false;
}

void Arm() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!Step()) timer->stop();
    });
    timer->start(kPollMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: program_drop_driver TRIGGER PATH...\n", stderr);
        return 2;
    }
    g_trigger = argv[1];
    for (int i = 2; i < argc; ++i) g_paths.push_back(platform::Utf8ToWide(argv[i]));
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    char* programArgs[] = {argv[0], nullptr};
    return RunProgram(1, programArgs);
}
