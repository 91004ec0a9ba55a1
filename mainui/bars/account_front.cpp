/*
 * Implements IAccountFront over the CBLLUserMgr singleton, so the bars reach the account service
 * only through this interface. Each call fetches the manager afresh, and for user or product data
 * it asks for the current info object. A null info object makes queries answer false or an empty
 * string and makes setters do nothing. The object keeps only the start-up strings and the
 * advertisement base given at creation, and ApiBase and AdBase return those stored copies.
 */
#include "mainui/bars/account_front.h"

#include "mainui/web/sdlg_wke.h"
#include "online/usage_event.h"
#include "online/user_mgr.h"

namespace mainui {

namespace {

class ProgramAccountFront final : public IAccountFront {
public:
    ProgramAccountFront(const ProductStrings& strings, std::wstring adBase)
        : m_strings(strings), m_adBase(std::move(adBase)) {}

    // The stored product strings go to the manager together with the window that will receive its
    // messages; the manager's answer is returned unchanged.
    bool Start(kit::HWND mainWindow) override { return Mgr().Start(mainWindow, m_strings); }
    void SyncUserAtStartup() override { Mgr().SyncUserAtStartup(true); }

    bool IsAccountEnabled() override {
        orvan::IUserProductInfo* product = Mgr().GetProductInfo();
        return product && product->IsAccountEnabled();
    }
    bool IsAdEnabled() override {
        orvan::IUserProductInfo* product = Mgr().GetProductInfo();
        return product && product->IsAdEnabled();
    }
    bool IsLoggedIn() override {
        orvan::IUserInfo* user = Mgr().GetUserInfo();
        return user && user->IsLoggedIn();
    }
    bool IsDeviceLimitReached() override {
        orvan::IUserInfo* user = Mgr().GetUserInfo();
        return user && user->IsDeviceLimitReached();
    }
    std::wstring UserId() override {
        orvan::IUserInfo* user = Mgr().GetUserInfo();
        return user ? user->GetUserId() : std::wstring();
    }
    std::wstring DisplayName() override {
        orvan::IUserInfo* user = Mgr().GetUserInfo();
        return user ? user->GetDisplayName() : std::wstring();
    }
    std::wstring AvatarUrl() override {
        orvan::IUserInfo* user = Mgr().GetUserInfo();
        return user ? user->GetAvatarUrl() : std::wstring();
    }
    // Without a user object the code is dropped silently.
    void SetTriggerCode(const std::wstring& code) override {
        if (orvan::IUserInfo* user = Mgr().GetUserInfo()) user->SetTriggerCode(code.c_str());
    }
    void SyncAfterNotice() override {
        if (orvan::IUserInfo* user = Mgr().GetUserInfo()) user->SyncAfterNotice(false);
    }
    void Logout() override { Mgr().Logout(); }

    std::wstring ServerValue(const std::wstring& key) override {
        orvan::IUserProductInfo* product = Mgr().GetProductInfo();
        return product ? product->GetServerValue(key.c_str()) : std::wstring();
    }
    std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path,
                              const std::wstring& base) override {
        return Mgr().BuildPageUrl(json, path, base);
    }
    std::wstring ApiBase() override { return m_strings.apiBase; }
    std::wstring AdBase() override { return m_adBase; }
    void OpenCustomerService(const std::wstring& sourceTag) override {
        if (orvan::IUserPageService* pages = Mgr().GetPageService()) {
            // The page is opened with the product name, the caller's source tag, a zero argument
            // and the API base from the start-up strings.
            pages->OpenCustomerService(L"Fernhollow Video Compressor", sourceTag.c_str(), 0,
                                       m_strings.apiBase.c_str());
        }
    }

    std::unique_ptr<kit::SDlgWke> MakeWebDialog() override {
        return std::make_unique<kit::SDlgWke>();
    }

    // The qualified call reaches the global ReportJobResult instead of recursing into this
    // override.
    bool ReportJobResult(const BatchResult& record, int32_t sessionType) override {
        return ::ReportJobResult(record, sessionType);
    }

private:
    static CBLLUserMgr& Mgr() { return *CBLLUserMgr::Instance(); }

    ProductStrings m_strings;
    std::wstring m_adBase;
};

}  // namespace

// Each call builds a separate object holding its own copies of the strings and the advertisement
// base.
std::shared_ptr<IAccountFront> CreateProgramAccountFront(const ProductStrings& strings,
                                                         const std::wstring& adBase) {
    return std::make_shared<ProgramAccountFront>(strings, adBase);
}

}  // namespace mainui
