// The real program, with one source added and started as soon as its main
// window is up: a stand-in for the user's drop and start button, for tests
// that need a job running in a program of its own. Prints "running" on
// standard output once the job has written into its work file. With
// --press, the source is listed and the named button of the page pressed
// instead (its command, as a click gives it); "pressed" is printed once
// the press has returned, and nothing of the output folder is read.
//
//   program_job_driver SOURCE [--press BUTTON]

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/output/pending_output.h"
#include "base/system/window_helpers.h"
#include "kit/host/shost_wnd.h"
#include "mainui/analysis/analy_file_worker.h"
#include "mainui/main/main_dlg.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_main.h"
#include "program/program_ui.h"

namespace {

constexpr int kPollMs = 50;

std::string g_source;
std::wstring g_press;  // the button to press instead of starting
bool g_started = false;

// Whether the folder holds a work file with data in it.
bool HasWrittenWorkFile(const std::string& dir) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
    if (!folder) return false;
    while (const dirent* entry = ::readdir(folder.get())) {
        struct stat info {};
        if (IsWorkFileName(entry->d_name) &&
            ::stat((dir + "/" + entry->d_name).c_str(), &info) == 0 && info.st_size > 0) {
            return true;
        }
    }
    return false;
}

// One step on the UI thread: add and start once the window is there, then
// wait for the work file. False once there is nothing more to do.
bool Step() {
    const auto hwnd = ShareCode::FindWindowByText(kProgramHostClass, L"");
    auto* main = dynamic_cast<CMainDlg*>(kit::SHostWnd::FromHwnd(hwnd));
    if (main == nullptr || main->List() == nullptr) return true;
    FileAdapter& list = *main->List();
    if (!g_started) {
        // Through the add dialog's worker, as the window lists files.
        const OutParamManager& settings = main->Settings();
        AnalyFileRequest request;
        request.paths = {platform::Utf8ToWide(g_source)};
        request.sessionType = settings.sessiontype;
        request.listedPaths = list.ListedPaths();
        request.listMutex = &list.ListMutex();
        request.needSourceDir = settings.needsourcedir;
        AnalyFileWorker worker(std::move(request), {});
        worker.Join();
        AnalyFileResult added = worker.TakeResult();
        if (added.rows.size() != 1) {
            std::fputs("program_job_driver: the source is not usable\n", stderr);
            return false;
        }
        list.AppendRows(std::move(added.rows), {settings.sessions.at(settings.sessiontype)});
        if (!g_press.empty()) {
            kit::SWindow* button = main->FindChildByName(g_press.c_str());
            if (button == nullptr) {
                std::fputs("program_job_driver: no such button\n", stderr);
                return false;
            }
            button->FireCommand();
            std::puts("pressed");
            std::fflush(stdout);
            return false;
        }
        g_started = main->StartAll();
        if (!g_started) {
            std::fputs("program_job_driver: the job did not start\n", stderr);
            return false;
        }
        return true;
    }
    if (!HasWrittenWorkFile(platform::WideToUtf8(main->Settings().output))) return true;
    std::puts("running");
    std::fflush(stdout);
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
    const bool press = argc == 4 && std::string(argv[2]) == "--press";
    if (argc != 2 && !press) {
        std::fputs("usage: program_job_driver SOURCE [--press BUTTON]\n", stderr);
        return 2;
    }
    g_source = argv[1];
    if (press) g_press = platform::Utf8ToWide(argv[3]);
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    char* programArgs[] = {argv[0], nullptr};
    return RunProgram(1, programArgs);
}
