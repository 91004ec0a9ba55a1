// The real program, with one source added and started as soon as its main
// window is up: a stand-in for the user's drop and start button, for tests
// that need a job running in a program of its own. Prints "running" on
// standard output once the job has written into its work file. With
// --press, the source is listed and the named button of the page pressed
// instead (its command, as a click gives it); "pressed" is printed once
// the press has returned, and nothing of the output folder is read.
//
// With --open, one of the window's modal runs is then opened as a user
// leaves it open (without a SOURCE at once): Qt's file picker ("Add
// Files"), a kit dialog (the preferences), a question (the close request)
// or the caption's menu; "open" is printed once it is.
//
//   program_job_driver [--open picker|dialog|question|menu] [SOURCE [--press BUTTON]]

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/output/pending_output.h"
#include "base/system/window_helpers.h"
#include "kit/host/shost_wnd.h"
#include "kit/menu/smenu_ex.h"
#include "mainui/analysis/analy_file_worker.h"
#include "mainui/main/main_dlg.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_main.h"
#include "program/program_ui.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

constexpr int kPollMs = 50;

std::string g_source;
std::string g_modal;
std::wstring g_press;  // the button to press instead of starting
bool g_started = false;
bool g_running = false;
bool g_opening = false;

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

// Opens the modal run; it runs inside this call until it ends.
void OpenModal(CMainDlg& main) {
    if (g_modal == "picker") {
        if (kit::SWindow* button = main.FindChildByName(L"btn_addFile")) button->FireCommand();
    } else if (g_modal == "dialog") {
        main.SendMessage(kit::WM_COMMAND, kCmdPreferences);
    } else if (g_modal == "question") {
        main.RequestClose();
    } else if (g_modal == "menu") {
        if (kit::SWindow* button = main.FindChildByName(L"btn_menu")) button->FireCommand();
    }
}

bool ModalIsOpen() {
    if (g_modal == "picker") {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
    }
    if (g_modal == "menu") return kit::SMenuEx::IsTracking() != kit::FALSE;
    return !kit::CMgrDlgRecall::Instance().IsEmpty();
}

// Opens the modal run once, then tells when it is open; false once told.
bool ModalStep(CMainDlg& main) {
    if (!g_opening) {
        g_opening = true;
        // From a timer of its own, which the run holds until it ends.
        QTimer::singleShot(0, [&main] { OpenModal(main); });
        return true;
    }
    if (!ModalIsOpen()) return true;
    std::puts("open");
    std::fflush(stdout);
    return false;
}

// One step on the UI thread: add and start once the window is there, then
// wait for the work file, then open the modal run. False once there is
// nothing more to do.
bool Step() {
    const auto hwnd = ShareCode::FindWindowByText(kProgramHostClass, L"");
    auto* main = dynamic_cast<CMainDlg*>(kit::SHostWnd::FromHwnd(hwnd));
    if (main == nullptr || main->List() == nullptr) return true;
    if (g_running || g_source.empty()) return !g_modal.empty() && ModalStep(*main);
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
    g_running = true;
    return !g_modal.empty();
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
    int next = 1;
    if (argc > 2 && std::string(argv[1]) == "--open") {
        g_modal = argv[2];
        next = 3;
    }
    if (next < argc) g_source = argv[next++];
    if (next + 1 < argc && std::string(argv[next]) == "--press" && !g_source.empty()) {
        g_press = platform::Utf8ToWide(argv[next + 1]);
        next += 2;
    }
    if (next != argc || (g_source.empty() && g_modal.empty())) {
        std::fputs(
            "usage: program_job_driver [--open picker|dialog|question|menu] "
            "[SOURCE [--press BUTTON]]\n",
            stderr);
        return 2;
    }
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    char* programArgs[] = {argv[0], nullptr};
    return RunProgram(1, programArgs);
}
