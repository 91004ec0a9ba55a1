#include "app/startup/ui/program_main.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <memory>
#include <vector>

#include "app/jobs/engine_log.h"
#include "app/output/app_folders.h"
#include "app/startup/hw_encoder_check.h"
#include "app/startup/leftover_work_files.h"
#include "app/startup/startup_pipe.h"
#include "app/startup/ui/program_controls.h"
#include "app/startup/ui/stop_signals.h"
#include "app/uidefs/program_translation.h"
#include "app/uidefs/ui_def_loader.h"
#include "app/uidefs/ui_tables.h"
#include "base/system/debug_sink.h"
#include "base/system/single_exe.h"
#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/res_provider.h"
#include "kit/svc/single_instance.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "uiext/tooltip/mgr_tooltip.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

constexpr wchar_t kHostClass[] = L"MainClsFHVIDEOCOMPRESSOR";
constexpr wchar_t kInstanceName[] = L"FHVideoCompressor";
constexpr wchar_t kProductTitle[] = L"Fernhollow Video Compressor";
// A single-instance request waits this long for the first copy.
constexpr uint32_t kRaiseTimeoutMs = 3000;

void LogLine(const std::wstring& text) {
    ShareCode::DebugOutput(L"FHVideoCompressor: " + text);
}

// The window icon of every window, from the program's logo.
void SetProgramIcon(const kit::SApplication& app) {
    std::vector<std::uint8_t> data;
    if (!app.GetRawBuffer(L"ICON:ICON_LOGO", data)) return;
    QPixmap pixmap;
    if (pixmap.loadFromData(data.data(), static_cast<unsigned>(data.size()), "SVG")) {
        QApplication::setWindowIcon(QIcon(pixmap));
    }
}

// The seams later parts of the program fill at their place in the order.
struct ProgramHooks {
    ProgramHooks() {
        // Crash catcher, account service: nothing yet.
    }
    ~ProgramHooks() {
        // Account service release, web engine shut-down: nothing yet.
    }
    ProgramHooks(const ProgramHooks&) = delete;
    ProgramHooks& operator=(const ProgramHooks&) = delete;
};

}  // namespace

int RunProgram(int argc, char** argv) {
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromWCharArray(kInstanceName));
    QGuiApplication::setDesktopFileName(QString::fromWCharArray(kInstanceName));
    kit::qt::QtBackend backend;

    // A later copy hands over to the first one and ends.
    ShareCode::CSingleExe guard(kInstanceName, kHostClass, kProductTitle);
    guard.SetTimeout(kRaiseTimeoutMs);
    std::unique_ptr<kit::SSingleInstanceRaise> raise = kit::InstallSingleInstanceRaise(guard);
    if (!guard.Check()) {
        LogLine(L"another copy is running; it was asked to show its window");
        return 0;
    }

    EnsureAppDataDir();
    // FFmpeg's own lines go to the program's log, not the terminal.
    RouteEngineLog();
    const std::wstring configPath = GetConfigIniPath();
    HwEncoderCheck hwCheck;
    hwCheck.Check(configPath, true);
    LogLine(L"hardware-encoder check: " + hwCheck.GetStatusText());

    const ProgramHooks hooks;
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);
    kit::SApplication app(backend.RenderFactory(), &FhResources(), kHostClass);
    RegisterProgramControls(app);
    auto tooltips = kit::SAutoRefPtr<kit::ToolTipFactory>::Adopt(new kit::ToolTipFactory());
    app.SetToolTipFactory(tooltips.get());
    auto provider = kit::CreateResProvider(kit::RES_PE);
    provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
    app.InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), kit::TRUE);
    app.AddResProvider(provider, UiRes().UIDEF.XML_INIT);
    const ProgramTranslation translation(app.GetInstance());
    GlobalUiDefs defs;
    LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
    SetProgramIcon(app);

    int result = 0;
    {
        // The account service's values join the installed addresses once it
        // runs; until then the bars are offline.
        MainServices services;
        services.config = LoadInstalledServiceConfig();
        CMainDlg mainDlg(configPath, MakeMainWindowSeams(services));
        RemoveLeftoverWorkFiles(mainDlg.Settings());
        // A splash client's progress; the account service's start and user
        // sync come between 30 and 60 once it runs.
        StartupPipe& startup = GetStartupPipe();
        startup.SendState("加载中...");
        startup.SendProgress(30);
        startup.SendProgress(60);
        const bool created = mainDlg.CreateMain() != nullptr;
        startup.SendProgress(100);
        startup.SendExit();
        if (!created) {
            LogLine(L"the main window could not be created");
            result = 1;
        } else {
            raise->SetMainWindow(mainDlg.GetHwnd());
            const std::unique_ptr<StopSignals> stopSignals = StopOnSignals(mainDlg);
            result = app.Run(mainDlg.GetHwnd());
            raise->SetMainWindow(nullptr);
        }
    }
    UnloadGlobalUiDefs(defs);
    app.SetToolTipFactory(nullptr);
    return result;
}
