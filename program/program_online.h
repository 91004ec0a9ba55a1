#pragma once

// The program's online side at its places in start-up and shut-down:
//   InitAccountService  the account and product service library
//                       ("liborvan.so") loaded and initialised with this
//                       build's product strings and the installed service
//                       addresses (FH_SERVICE_BASE overrides them);
//   InstallCrashCatcher the crash catcher ("libdravesk.so") with the crash
//                       uploader and the service's identity for reports;
//   ReleaseAccountService after the main window is gone;
//   the destructor      the uploader leaves the catcher (the catcher's
//                       library stays loaded: its handler keeps working).
// Neither a missing crash catcher nor an unreachable service stops the
// program; a missing service library does (the caller shows the box).
//
// UI thread only.

#include <memory>
#include <string>

#include "mainui/main/main_bars.h"
#include "online/service_config.h"

class CBLLDumpCatchUpload;
namespace ShareCode {
class CDraveskDll;
}

class ProgramOnline {
public:
    ProgramOnline();
    ~ProgramOnline();
    ProgramOnline(const ProgramOnline&) = delete;
    ProgramOnline& operator=(const ProgramOnline&) = delete;

    // False when the library cannot be loaded; `error` says why.
    bool InitAccountService(const ServiceConfig& config, const std::wstring& configPath,
                            std::string& error);
    // False when crash reports cannot be made or sent (the program goes on).
    bool InstallCrashCatcher();
    // The bars' view of the service (offline without it); `configPath` is
    // handed to the service with the product strings.
    MainServices MakeMainServices(const std::wstring& configPath) const;
    // Ends the service's threads and unloads it; again: nothing.
    void ReleaseAccountService();

private:
    class ShellUrlOpener;

    ServiceConfig m_config;
    std::unique_ptr<ShellUrlOpener> m_urlOpener;
    bool m_accountRunning = false;
    std::unique_ptr<ShareCode::CDraveskDll> m_catcher;
    std::unique_ptr<CBLLDumpCatchUpload> m_upload;
};
