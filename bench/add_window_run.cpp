// Times the main window's file intake: the program's window, offscreen on a
// fresh profile, gets a folder dropped on its page; the time runs from the
// drop to the last row listed (the add dialog closed, the list refreshed).
// Prints "rows=N seconds=S rss_kb_before=A rss_kb_after=B".
//
//   add_window_run FOLDER

#include <malloc.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/jobs/engine_log.h"
#include "app/output/app_folders.h"
#include "kit/qt/qt_backend.h"
#include "mainui/filelist/file_adapter.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "program/program_ui.h"
#include "tools/ui_tryout/step_runner.h"
#include "tools/ui_tryout/tryout_profile.h"
#include "tools/ui_tryout/window_driver.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using namespace tryout;

// What the program holds on the heap, mapped blocks included.
size_t HeapInUseKb() {
    const struct mallinfo2 heap = mallinfo2();
    return (heap.uordblks + heap.hblkhd) / 1024;
}

long ResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: add_window_run FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    TryoutProfile profile(false);
    if (!profile.IsReady()) return 1;
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kit::qt::QtBackend backend;
    EnsureAppDataDir();
    RouteEngineLog();
    ProgramUi ui(backend, kProgramHostClass);
    MainServices online;
    CMainDlg main(GetConfigIniPath(), MakeMainWindowSeams(online));
    if (!main.CreateMain()) return 1;

    std::chrono::steady_clock::time_point dropped;
    long before = 0;
    size_t heapBefore = 0;
    StepRunner runner(ui.App().GetMsgLoop());
    runner.Add("drop", Where::MainWindow, [&](Waited) {
        const kit::SWindow* page = main.FindChildByName(L"tab_main");
        if (!page) return StepResult::Fail("there is no page to drop on");
        before = ResidentKb();
        heapBefore = HeapInUseKb();
        dropped = std::chrono::steady_clock::now();
        const std::string problem = DropFiles(main, {folder}, page->GetWindowRect().CenterPoint());
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    // Runs once the add dialog has ended and the main loop runs again.
    runner.Add(
        "listed", Where::MainWindow,
        [&](Waited) {
            if (!kit::CMgrDlgRecall::Instance().IsEmpty()) return StepResult::Wait();
            const int rows = main.List() ? main.List()->GetItemCount() : 0;
            if (rows == 0) return StepResult::Wait();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - dropped;
            std::printf(
                "rows=%d seconds=%.3f rss_kb_before=%ld rss_kb_after=%ld heap_kb_before=%zu "
                "heap_kb_after=%zu\n",
                rows, took.count(), before, ResidentKb(), heapBefore, HeapInUseKb());
            std::fflush(stdout);
            // Shutting the window down is not what is measured.
            std::_Exit(0);
        },
        StepRunner::kUnbounded);
    runner.Start();
    ui.App().Run(main.GetHwnd());
    std::fprintf(stderr, "add_window_run: %s\n", runner.Failure().c_str());
    return 1;
}
