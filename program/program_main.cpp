#include "program/program_main.h"

#include <QApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/intake/background_walk.h"
#include "app/intake/intake_worker.h"
#include "app/jobs/engine_log.h"
#include "app/output/app_folders.h"
#include "app/startup/command_line_files.h"
#include "app/startup/hw_encoder_check.h"
#include "app/startup/output_folder_check.h"
#include "app/startup/path_question.h"
#include "app/startup/startup_pipe.h"
#include "base/system/message_box.h"
#include "base/system/single_exe.h"
#include "base/system/window_helpers.h"
#include "base/threads/thread_pool.h"
#include "kit/app/application.h"
#include "kit/qt/display_fault.h"
#include "kit/qt/display_probe.h"
#include "kit/qt/qt_backend.h"
#include "kit/svc/single_instance.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "online/update_result.h"
#include "platform/utf.h"
#include "program/after_first_paint.h"
#include "program/broken_pipes.h"
#include "program/exit_watch.h"
#include "program/program_log.h"
#include "program/program_online.h"
#include "program/program_ui.h"
#include "program/stop_signals.h"
#include "program/web_engine_run.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "webengine/node_loader.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kInstanceName[] = L"FHVideoCompressor";
constexpr wchar_t kProductTitle[] = L"Fernhollow Video Compressor";
// A library ended the process with exit() (the X connection broke): the
// code of a start without a display.
constexpr int kLibraryExitCode = 1;
// A later copy waits this long for the first copy to take its files: a cold
// start of the first copy may take seconds.
constexpr uint32_t kRaiseTimeoutMs = 10000;

void LogLine(const std::wstring& text) {
    LogProgramLine(text);
}

// Threads a file system that stopped answering may hold for ever (walks,
// checks, questions, let-go jobs and add runs): the end never waits for
// them, and the objects a let-go job or add run uses must not go under it.
bool AnyThreadHeld() {
    return BackgroundWalk::Running() > 0 || OutputFolderCheck::Running() > 0 ||
           HeldQuestion::Running() > 0 || ShareCode::ThreadPoolF::HeldWorkers() > 0 ||
           IntakeWorker::Held() > 0;
}

// Everything that matters is written and the lock and sockets are gone:
// with a thread held, the process ends here.
void EndNowIfAnyThreadHeld(int code) {
    if (!AnyThreadHeld()) return;
    std::fflush(nullptr);
    std::_Exit(code);
}

// What a later copy's start raises: the main window, and over it a dialog
// open there, which keeps the keys the user was giving it.
void RaiseMainWindow(kit::HWND mainWnd) {
    ShareCode::RaiseWindow(mainWnd);
    const kit::CMgrDlgRecall& dialogs = kit::CMgrDlgRecall::Instance();
    if (!dialogs.IsEmpty()) ShareCode::RaiseWindow(dialogs.GetOwnerWindow());
}

// A later copy's whole run: its files handed to the first copy; 0 only when
// that copy took every one. Failures are one short line, never a path.
int HandOverToFirstCopy(ShareCode::CSingleExe& guard, bool withFiles) {
    guard.ActivateFirstInstance();
    using Reply = ShareCode::CSingleExe::Reply;
    if (guard.LastReply() == Reply::Starting) {
        LogProgramError(L"another copy is still starting and did not open its window within " +
                        std::to_wstring(kRaiseTimeoutMs / 1000) + L" s");
        return 1;
    }
    if (guard.LastReply() != Reply::Raised) {
        LogProgramError(withFiles ? L"another copy is running and did not take the files"
                                  : L"another copy is running and did not answer");
        return 1;
    }
    if (const size_t leftOut = guard.FilesLeftOut(); leftOut > 0) {
        LogProgramError(leftOut == 1 ? L"1 file not handed over: its path is too long"
                                     : std::to_wstring(leftOut) +
                                           L" files not handed over: their paths are too long");
        return 1;
    }
    LogLine(L"another copy is running; it took the request");
    return 0;
}

int RunWindow(int argc, char** argv) {
    // Before anything is written: without a display Qt would abort.
    if (!kit::qt::DisplayUsableOrSay(argc, argv, "FHVideoCompressor")) return 1;
    kit::qt::QtBackend::PrepareEnvironment();
    auto platformGuard =
        std::make_unique<kit::qt::PlatformStartGuard>(argc, argv, "FHVideoCompressor");
    // Once the lock is held, an exit() from a library (the X connection
    // broken) takes the window's one way out; made before the application
    // so that it watches until the application has gone too. Until then
    // nothing is written: such an exit() ends at once with 1, before any
    // static object goes under Qt's threads.
    ExitWatch exitWatch;
    exitWatch.EndWith(kLibraryExitCode);
    // Qt's screen set-up faults on a server that ends under it.
    auto startFaults = std::make_unique<kit::qt::StartFaultGuard>("FHVideoCompressor");
    QApplication qapp(argc, argv);
    platformGuard.reset();
    // The web engine's start-up report (GL and flags, two dozen lines) stays
    // off the terminal; QT_LOGGING_RULES="qt.webenginecontext.info=true"
    // brings it back, as it is read after this rule.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromWCharArray(kInstanceName));
    // The installed desktop entry's id (Wayland matches windows to it).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.fernhollow.VideoCompressor"));
    kit::qt::QtBackend backend;

    // Qt has taken its own options out of argv by now.
    std::error_code cwdError;
    const std::vector<std::wstring> files = CommandLineFiles(
        std::vector<std::string>(argv, argv + argc), fs::current_path(cwdError).string());

    // A later copy hands over to the first one (with its files), waiting
    // while that one starts, and ends.
    ShareCode::CSingleExe guard(kInstanceName, kProgramHostClass, kProductTitle);
    guard.SetTimeout(kRaiseTimeoutMs);
    guard.SetActivate(false);
    guard.SetFilesToHandOver(files);
    auto raise = std::make_unique<kit::SSingleInstanceRaise>(guard, nullptr, &RaiseMainWindow);
    if (!guard.Check()) return HandOverToFirstCopy(guard, !files.empty());
    // From here on the end below is armed: the lock and the sockets must go.
    startFaults.reset();
    // From here on files are written: a stop signal waits for the window.
    HoldStopSignals();
    // From here on there is something to keep, and every end takes this one
    // way, once: the window's close, a stop signal, the display lost (a
    // library's exit(), from now to the end of the window, whatever is being
    // made). Later copies are no longer raised; the window's work ends once
    // it has its settings (jobs stopped and waited for, settings written,
    // work folders emptied); the lock and the sockets go last, so a new start
    // reads the settings as this copy leaves them.
    CMainDlg* window = nullptr;
    const auto endWindow = [&](int code) {
        raise->SetMainWindow(nullptr);
        raise->SetFilesFn({});
        if (window != nullptr) window->EndWork();
        guard.Close();
        CloseStartupPipe();
        return code;
    };
    exitWatch.SetEnd([&endWindow] {
        // A stop signal taken before keeps its code.
        const int signal = FirstStopSignal();
        return endWindow(signal != 0 ? 128 + signal : kLibraryExitCode);
    });
    // Everything that matters is written: an exit() during the rest of the
    // shut-down ends the process with this code at once.
    const auto leave = [&](int code) {
        const int result = endWindow(code);
        exitWatch.EndWith(result);
        EndNowIfAnyThreadHeld(result);
        return result;
    };

    EnsureAppDataDir();
    // Told once: the file goes as it is read.
    const std::optional<UpdateResult> updateResult =
        TakeUpdateResult(platform::WideToUtf8(GetAppDataDir()));
    // FFmpeg's own lines go to the program's log, not the terminal.
    RouteEngineLog();
    RouteDebugLines();
    const std::wstring configPath = GetConfigIniPath();
    HwEncoderCheck hwCheck;
    hwCheck.Check(configPath, true);
    LogLine(L"hardware-encoder check: " + hwCheck.GetStatusText());

    // The account service, then the crash catcher with the service's
    // identity; both end after everything else.
    ProgramOnline online;
    std::string serviceError;
    if (!online.InitAccountService(LoadInstalledServiceConfig(), configPath, serviceError)) {
        LogProgramError(L"the account service cannot be loaded: " +
                        platform::Utf8ToWide(serviceError));
        ShareCode::MessageBoxFormat(0, L"can't load orvan", L"Tip", 0, 0);
        return leave(-1);
    }
    online.InstallCrashCatcher();
    // Shut down after the application, before Qt's own end.
    const WebEngineRun webEngine(std::vector<std::string>(argv, argv + argc));
    ProgramUi ui(backend, kProgramHostClass, [&webEngine] { webEngine.StartWhenNeeded(); });
    kit::SApplication& app = ui.App();

    int result = 0;
    {
        // The caption starts the account service, reports the start-up
        // progress and shows the window.
        MainServices services = online.MakeMainServices(configPath);
        services.updateResult = updateResult;
        // The window checks the stored output folder and removes the work
        // files a killed run left there, off this thread.
        CMainDlg mainDlg(configPath, MakeMainWindowSeams(services));
        // It has its settings: any end from now on writes them, also one
        // while the window is being made and shown.
        window = &mainDlg;
        if (mainDlg.CreateMain() == nullptr) {
            GetStartupPipe().SendExit();
            LogProgramError(L"the main window could not be created");
            result = leave(1);
        } else {
            raise->SetMainWindow(mainDlg.GetHwnd());
            // The icons and the engine's processes, profile and channel come
            // behind the window's first picture (a page may ask for the
            // engine before).
            const AfterFirstPaint later([&ui] {
                ui.SetWindowIcon();
                webengine::RunPendingWebEngineStart();
            });
            // Files from the command line, now or from a later copy, pick
            // their page and wait for the window to be free.
            raise->SetFilesFn([&mainDlg](std::vector<std::wstring> handed) {
                mainDlg.OpenFiles(std::move(handed));
            });
            if (!files.empty()) mainDlg.OpenFiles(files);
            const std::unique_ptr<StopSignals> stopSignals = StopOnSignals(mainDlg);
            result = leave(app.Run(mainDlg.GetHwnd()));
        }
        window = nullptr;
    }
    // The service's threads end while the program's objects still exist.
    online.ReleaseAccountService();
    return result;
}

}  // namespace

int RunProgram(int argc, char** argv) {
    KeepBrokenPipesFromEndingTheProgram();
    CatchStopSignals();
    const int result = RunWindow(argc, argv);
    // Everything that matters is written by now. A thread held inside a file
    // system that stopped answering would hold the exit for ever, and one
    // still ending must not meet the statics going.
    EndNowIfAnyThreadHeld(result);
    return result;
}
