#pragma once

// What the caption and bottom bars ask of the account and product service,
// in one small interface: the start with the main window, the user's state,
// the server's values, page addresses and the service's own pages. The
// program's goes through CBLLUserMgr; window tests give a fake.
//
//   std::shared_ptr<IAccountFront> account = CreateProgramAccountFront(strings, adBase);
//   caption->SetAccount(account);   // and the bottom bar too
//
// Everything but ReportJobResult belongs to the UI thread; ReportJobResult
// is called by pool workers under the job manager's locks and only queues.

#include <cstdint>
#include <memory>
#include <string>

#include "kit/core/winshim.h"

class BatchResult;
struct ProductStrings;

namespace kit {
class SDlgWke;
}

namespace mainui {

class IAccountFront {
public:
    virtual ~IAccountFront() = default;

    // The service's session with the main window as the receiver of its
    // messages; its answer to the start (bounded: an unreachable service
    // answers within its start bound).
    virtual bool Start(kit::HWND mainWindow) = 0;
    virtual void SyncUserAtStartup() = 0;

    virtual bool IsAccountEnabled() = 0;
    virtual bool IsAdEnabled() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual bool IsDeviceLimitReached() = 0;
    virtual std::wstring UserId() = 0;
    virtual std::wstring DisplayName() = 0;
    virtual std::wstring AvatarUrl() = 0;
    // "0" before a login page, "2" on a sync notice.
    virtual void SetTriggerCode(const std::wstring& code) = 0;
    virtual void SyncAfterNotice() = 0;
    virtual void Logout() = 0;

    // A server value ("jcurl", "squrl", ...); empty when it has none.
    virtual std::wstring ServerValue(const std::wstring& key) = 0;
    // `base` + `path` with the JSON object's members as the query; empty
    // when the service refuses the path or base.
    virtual std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path,
                                      const std::wstring& base) = 0;
    virtual std::wstring ApiBase() = 0;
    virtual std::wstring AdBase() = 0;
    // The service's customer-service page; `sourceTag` says where from
    // ("pc_menu", "pc_login", "pc_button").
    virtual void OpenCustomerService(const std::wstring& sourceTag) = 0;

    // A web dialog over the service's pages (its mode still to be set).
    virtual std::unique_ptr<kit::SDlgWke> MakeWebDialog() = 0;

    // The job's usage event when the log switch is on; whether it was sent.
    virtual bool ReportJobResult(const BatchResult& record, int32_t sessionType) = 0;
};

// Over CBLLUserMgr (which loads the service library on first use) with the
// start-up strings of the program and the advertisement base.
std::shared_ptr<IAccountFront> CreateProgramAccountFront(const ProductStrings& strings,
                                                         const std::wstring& adBase);

}  // namespace mainui
