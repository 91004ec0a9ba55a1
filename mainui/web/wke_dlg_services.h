#pragma once

// What the web dialog needs of the online services, behind one interface so
// that tests give their own; the program's goes through CBLLUserMgr and the
// usage events.

#include <memory>
#include <string>

namespace kit {

class IWkeDlgServices {
public:
    virtual ~IWkeDlgServices() = default;
    // Page addresses; empty when the service cannot build one.
    virtual std::wstring LoginUrl() = 0;
    virtual std::wstring UserCenterUrl() = 0;
    virtual std::wstring AboutUrl() = 0;
    // The register page on `path` (a relative service path ending in "?").
    virtual std::wstring RegisterUrl(const std::wstring& path) = 0;
    // The API base address: its origin is the only one whose pages may call.
    virtual std::wstring ApiBase() = 0;
    // Compact JSON about the system, for pages.
    virtual std::wstring SystemInfo() = 0;
    virtual void OpenCustomerService(const std::wstring& displayName, const std::wstring& sourceTag,
                                     const std::wstring& apiBase) = 0;
    // The page-fail usage event (sent only while usage logging is on).
    virtual void ReportPageLoadFail(const std::wstring& url) = 0;
};

// The program's: CBLLUserMgr's pages and values.
std::unique_ptr<IWkeDlgServices> CreateProgramWkeDlgServices();

}  // namespace kit
