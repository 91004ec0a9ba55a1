#pragma once

// SDlgFilterResult ("LAYOUT:XML_FILTERRESULT"): files that could not be
// used, grouped by reason (GroupFilterMessages) in the list "lv_filter".
//
// Values in: the messages, each "reason\npath" (copied); the export flag
// (false after adding files, true after a batch); the failed and succeeded
// counts of the batch (both 0 when none succeeded); what "Customer Service"
// does (the main window passes the bottom bar's ContactCustomerService).
//
//   After adding files:
//     SDlgFilterResult dlg(rejected, false, 0, 0, contactCustomerService);
//     dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
//   After a batch with failures:
//     SDlgFilterResult dlg(failures, true, failed, succeeded, contactCustomerService);
//     if (dlg.DoModal(owner) == 1 && succeeded != 0) ... open the output folder
//
// The header: the layout's text after adding files; "Compress failed. ..."
// after a batch; "Compress Done! %d successful, %d failed, ..." after a
// batch with both counts, when OK reads "Go to the output folder". A batch
// cancelled or stopped in part (SetCancelled) says so instead: "Compression
// cancelled! %d successful, %d failed, the rest were cancelled.", with OK
// reading "Go to the output folder" when some succeeded; it has no error
// mark and no "Customer Service", and no list when nothing failed.
// Results: 1 "btn_ok" (Enter), 8 "btn_outset_close", 2 WM_CLOSE (the
// caller does nothing on it). "btn_cancel" runs the customer-service
// callback and leaves the dialog open. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "kit/core/obj_ref.h"
#include "mainui/result/lv_adapter_filter_data.h"
#include "uiext/dialog/dlg_base.h"

class SDlgFilterResult : public kit::SDlgBase {
public:
    SDlgFilterResult(std::vector<std::wstring> messages, bool exportFlag, int failed, int succeeded,
                     std::function<void()> openCustomerService = {});

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_ok", OnOK)
        EVENT_NAME_COMMAND(L"btn_outset_close", OnClose)
        EVENT_NAME_COMMAND(L"btn_cancel", OnCustomerService)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgFilterResult)
        MSG_WM_INITDIALOG(OnInitDialog)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

    // The batch had jobs cancelled or stopped before their end (before
    // DoModal).
    void SetCancelled(bool cancelled) { m_cancelled = cancelled; }

    // The list's rows; tests and the gallery read them.
    LVAdapterFilterData& GetAdapter() { return *m_adapter; }

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnOK();
    void OnClose();
    void OnCustomerService();
    void SetText(const wchar_t* name, const std::wstring& text);
    // A cancel the user chose: no error mark and no "Customer Service"; no
    // list, and a window the shorter, when nothing failed.
    void ShowAsCancelled();

    kit::SAutoRefPtr<LVAdapterFilterData> m_adapter;
    int m_failed;
    int m_succeeded;
    bool m_export;
    bool m_cancelled = false;
    std::vector<std::wstring> m_messages;
    std::function<void()> m_openCustomerService;
};
