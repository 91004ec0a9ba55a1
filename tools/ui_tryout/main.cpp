// ui_tryout: the program's main window driven as a person would drive it,
// through the real hit test and input path, on a fresh settings profile.
//
//   ui_tryout [--png-dir DIR] [--out DIR] [--session video|gif] [--level N]
//             [--jobs N] [--interactive] [--] FILE_OR_FOLDER...
//
// Standard output: one line per row and the summary, as batch_run prints
// them. Error output: the steps, the files turned away ("rejected (REASON):
// PATH"), failed rows of the report, the pictures ("png=FILE"), the
// dialogs a failed journey turned down ("declined: ...") and its reason. The folder picker answers
// --out; opening folders is recorded, never done. Offscreen unless --interactive.

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/jobs/engine_log.h"
#include "app/jobs/row_report.h"
#include "app/output/app_folders.h"
#include "app/startup/hw_encoder_check.h"
#include "kit/qt/qt_backend.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "program/program_ui.h"
#include "tools/ui_tryout/pictures.h"
#include "tools/ui_tryout/step_runner.h"
#include "tools/ui_tryout/tryout_options.h"
#include "tools/ui_tryout/tryout_profile.h"
#include "tools/ui_tryout/user_journey.h"

namespace {

using namespace tryout;

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says so on every call it does not support (raise,
// size hints): expected, and no news.
void DropExpectedNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_standardHandler) {
        g_standardHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

// The pickers answer what the journey prepares and opening a folder is
// only recorded; the other services stay the backend's.
class TryoutServices {
public:
    TryoutServices() : m_previous(kit::GetPlatformServices()) {
        kit::SPlatformServices services = m_previous;
        services.fileDialogs = &pickers;
        services.shell = &shell;
        kit::SetPlatformServices(services);
    }
    ~TryoutServices() { kit::SetPlatformServices(m_previous); }
    TryoutServices(const TryoutServices&) = delete;
    TryoutServices& operator=(const TryoutServices&) = delete;

    kit::SScriptedFileDialogs pickers;
    kit::SRecordingShell shell;

private:
    kit::SPlatformServices m_previous;
};

// The journey on the running program; its exit code.
int RunJourney(int argc, char** argv, const TryoutOptions& options, TryoutProfile& profile) {
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kit::qt::QtBackend backend;

    EnsureAppDataDir();
    // FFmpeg's own lines go to the program's log, not this tool's output.
    RouteEngineLog();
    const std::wstring configPath = GetConfigIniPath();
    HwEncoderCheck hwCheck;
    hwCheck.Check(configPath, true);

    ProgramUi ui(backend, kProgramHostClass);
    TryoutServices services;
    Pictures pictures(options.pngDir);
    std::string failure;
    JourneyReport report;
    std::wstring defaultOutput;
    {
        MainServices online;
        online.config = LoadInstalledServiceConfig();
        CMainDlg main(configPath, MakeMainWindowSeams(online));
        if (!main.CreateMain()) {
            std::fputs("ui_tryout: the main window could not be created\n", stderr);
            return 1;
        }
        defaultOutput = main.Settings().output;
        UserJourney journey(main, options, services.pickers, services.shell, pictures);
        StepRunner runner(ui.App().GetMsgLoop());
        journey.AddSteps(runner);
        runner.Start();
        ui.App().Run(main.GetHwnd());
        if (!runner.Finished()) {
            runner.Fail("the window's loop ended before this step");
            failure = runner.Failure();
        }
        journey.CollectRows();
        report = journey.Report();
    }
    for (const std::string& line : report.rowLines) std::printf("%s\n", line.c_str());
    std::printf("%s\n", FormatBatchTally(report.tally).c_str());
    std::fflush(stdout);
    if (!failure.empty()) std::fprintf(stderr, "ui_tryout: %s\n", failure.c_str());
    if (options.out.empty() && report.tally.succeeded > 0) {
        // The outputs went to the fresh profile's own folder.
        profile.Keep();
        std::fprintf(stderr, "ui_tryout: the outputs stay in %s\n",
                     EscapeReportText(defaultOutput).c_str());
    }
    const bool allSucceeded = report.accepted > 0 && report.tally.succeeded == report.accepted;
    return failure.empty() && allSucceeded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    TryoutOptions options;
    std::string error;
    switch (ParseTryoutOptions(argc, argv, options, error)) {
        case Parsed::Help:
            std::fputs(TryoutUsage(), stdout);
            return 0;
        case Parsed::Bad:
            if (!error.empty()) std::fprintf(stderr, "ui_tryout: %s\n", error.c_str());
            std::fputs(TryoutUsage(), stderr);
            return 2;
        case Parsed::Run:
            break;
    }
    if (!options.out.empty()) {
        // The folder picker offers existing folders only.
        std::error_code made;
        std::filesystem::create_directories(options.out, made);
        if (made) {
            std::fprintf(stderr, "ui_tryout: cannot make %s: %s\n", options.out.c_str(),
                         made.message().c_str());
            return 2;
        }
    }
    TryoutProfile profile(options.interactive);
    if (!profile.IsReady()) {
        std::fputs("ui_tryout: cannot make a temporary profile folder\n", stderr);
        return 1;
    }
    g_standardHandler = qInstallMessageHandler(&DropExpectedNoise);
    return RunJourney(argc, argv, options, profile);
}
