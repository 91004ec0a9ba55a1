/*
 * Adapts the account manager singleton to the web dialog's service interface. Each page address,
 * the API base and the system info are read from CBLLUserMgr on every call, so nothing is cached
 * and callers always see the manager's current values. The factory returns a new instance per
 * call.
 */
#include "mainui/web/wke_dlg_services.h"

#include "base/json/json_builder.h"
#include "online/usage_event.h"
#include "online/user_mgr.h"

namespace kit {

namespace {

class ProgramWkeDlgServices : public IWkeDlgServices {
public:
    std::wstring LoginUrl() override { return Mgr().GetLoginUrl(); }
    std::wstring UserCenterUrl() override { return Mgr().GetUserCenterUrl(); }
    std::wstring AboutUrl() override { return Mgr().GetAboutUrl(); }

    // Builds the register address from a fixed JSON query (empty u_id, default theme, dev "soui")
    // and `path`, against the same base that ApiBase returns.
    std::wstring RegisterUrl(const std::wstring& path) override {
        ShareCode::CjJsonCpp json;
        json.SetString(L"u_id", L"");
        json.SetString(L"theme", L"default");
        json.SetString(L"dev", L"soui");
        return Mgr().BuildPageUrl(json.ToWString(), path, ApiBase());
    }

    std::wstring ApiBase() override { return Mgr().Strings().apiBase; }

    // Without a page service the result is an empty string, not an error.
    std::wstring SystemInfo() override {
        orvan::IUserPageService* pages = Mgr().GetPageService();
        return pages ? pages->GetSystemInfo() : std::wstring();
    }

    void OpenCustomerService(const std::wstring& displayName, const std::wstring& sourceTag,
                             const std::wstring& apiBase) override {
        // Does nothing when the manager has no page service.
        if (orvan::IUserPageService* pages = Mgr().GetPageService()) {
            pages->OpenCustomerService(displayName.c_str(), sourceTag.c_str(), 0, apiBase.c_str());
        }
    }

    void ReportPageLoadFail(const std::wstring& url) override { ReportWebPageLoadFail(url); }

private:
    // No null check: CBLLUserMgr::Instance() must return a live manager whenever any method here
    // runs.
    static CBLLUserMgr& Mgr() { return *CBLLUserMgr::Instance(); }
};

}  // namespace

std::unique_ptr<IWkeDlgServices> CreateProgramWkeDlgServices() {
    return std::make_unique<ProgramWkeDlgServices>();
}

}  // namespace kit
