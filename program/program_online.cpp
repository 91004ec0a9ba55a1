/*
 * Sets up the account service and the crash-report uploader, and tears them down in the order
 * start-up and shut-down need. InitAccountService learns of a failed load only through a handler
 * set around the singleton's first Instance() call, and on success configures the service.
 * InstallCrashCatcher builds an uploader on the catcher's manager and seeds it with the service's
 * identity. MakeMainServices hands that data to the bars, with a callback that refreshes the
 * identity. m_accountRunning is the shared flag that tells every later call whether the singleton
 * may be touched.
 */
#include "program/program_online.h"

#include "base/system/crash_catcher_loader.h"
#include "extlibs/orvan/user_export.h"
#include "kit/svc/platform_services.h"
#include "online/crash_upload.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "program/program_log.h"

// The service opens its customer-service page in the user's browser through
// the kit's link service, which refuses anything but web addresses.
class ProgramOnline::ShellUrlOpener final : public orvan::IUrlOpener {
public:
    bool OpenUrl(const std::string& url) override {
        return kit::GetShellOpen().OpenUrl(platform::Utf8ToWide(url));
    }
};

// The service gets only a raw pointer to this opener. The destructor body releases the service
// before members are destroyed, so the opener outlives every use by the service.
ProgramOnline::ProgramOnline() : m_urlOpener(std::make_unique<ShellUrlOpener>()) {}

ProgramOnline::~ProgramOnline() {
    ReleaseAccountService();
    // The observer leaves the catcher before the catcher goes.
    m_upload.reset();
    m_catcher.reset();
}

bool ProgramOnline::InitAccountService(const ServiceConfig& config, const std::wstring& configPath,
                                       std::string& error) {
    m_config = config;
    bool loaded = true;
    // The handler captures `error` and `loaded` by reference. It is cleared as soon as Instance()
    // returns, before those locals go out of scope.
    CBLLUserMgr::SetLoadFailureHandler([&](const std::string& why) {
        error = why;
        loaded = false;
    });
    CBLLUserMgr* service = CBLLUserMgr::Instance();
    CBLLUserMgr::SetLoadFailureHandler(nullptr);
    if (!loaded) {
        // m_accountRunning stays false here, so MakeMainServices returns offline services and
        // ReleaseAccountService does nothing.
        CBLLUserMgr::ReleaseInstance();
        return false;
    }
    m_accountRunning = true;
    orvan::ServiceOptions options;
    options.caFile = config.caFile;
    options.supportPage = config.supportPage;
    service->SetServiceOptions(options);
    service->SetUrlOpener(m_urlOpener.get());
    service->Init(MakeProductStrings(config, configPath));
    return true;
}

bool ProgramOnline::InstallCrashCatcher() {
    m_catcher = std::make_unique<ShareCode::CDraveskDll>();
    dravesk::IBLLDumpCatchExport* root = m_catcher->GetInterface();
    if (root == nullptr) return false;
    m_upload = std::make_unique<CBLLDumpCatchUpload>(root->GetDumpCatchMgr());
    // The identity first: a crash right after registering already carries it.
    if (m_accountRunning) m_upload->RefreshClientInfo(*CBLLUserMgr::Instance());
    if (!m_upload->Start()) {
        LogProgramLine(L"crash reports are written but not sent: the uploader cannot start");
        return false;
    }
    LogProgramLine(L"crash reports go to " +
                   platform::Utf8ToWide(root->GetDumpCatchMgr()->GetReportFolder()));
    return true;
}

MainServices ProgramOnline::MakeMainServices(const std::wstring& configPath) const {
    MainServices services;
    services.config = m_config;
    if (m_accountRunning) {
        CBLLUserMgr* service = CBLLUserMgr::Instance();
        services.product = service->GetProductInfo();
        services.local = service->GetLocalInfo();
        services.account = mainui::CreateProgramAccountFront(
            MakeProductStrings(m_config, configPath), platform::Utf8ToWide(m_config.adBase));
        // The lambda keeps a raw pointer, which stays valid only while this object holds m_upload.
        if (CBLLDumpCatchUpload* upload = m_upload.get()) {
            services.userChanged = [upload] {
                upload->RefreshClientInfo(*CBLLUserMgr::Instance());
            };
        }
    }
    return services;
}

void ProgramOnline::ReleaseAccountService() {
    // The flag is cleared first, so a repeated call, including the one from the destructor,
    // returns here.
    if (!m_accountRunning) return;
    m_accountRunning = false;
    CBLLUserMgr::ReleaseInstance();
}
