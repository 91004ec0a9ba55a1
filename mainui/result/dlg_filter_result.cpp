/*
 * Fills the filter-result dialog at init and rewrites its header and OK caption for the export and
 * cancelled cases. The constructor takes the messages and counts, but OnInitDialog reads
 * m_cancelled only once, so SetCancelled must be called before DoModal. The rows come from
 * GroupFilterMessages and are bound to "lv_filter". OK and close end the dialog with IDOK or
 * IDCLOSE, while the customer-service button only runs its callback.
 */
#include "mainui/result/dlg_filter_result.h"

#include <string>

#include "app/lang/tr.h"
#include "base/text/text_format.h"
#include "kit/list/slist_view.h"

using namespace kit;

namespace {

// The failure list's frame and the gap above it, in the layout's units.
constexpr int kFailureListRoom = 244 + 14;

}  // namespace

SDlgFilterResult::SDlgFilterResult(std::vector<std::wstring> messages, bool exportFlag, int failed,
                                   int succeeded, std::function<void()> openCustomerService)
    : SDlgBase(L"LAYOUT:XML_FILTERRESULT"),
      m_adapter(SAutoRefPtr<LVAdapterFilterData>::Adopt(new LVAdapterFilterData())),
      m_failed(failed),
      m_succeeded(succeeded),
      m_export(exportFlag),
      m_messages(std::move(messages)),
      m_openCustomerService(std::move(openCustomerService)) {}

BOOL SDlgFilterResult::OnInitDialog(HWND, LPARAM) {
    m_adapter->SetRows(GroupFilterMessages(m_messages));
    if (auto* list = FindChildByName2<SListView>(L"lv_filter")) list->SetAdapter(m_adapter);
    // Cancelled is checked first, so a cancelled batch gets the cancel header whatever its counts;
    // when the export flag is false, m_cancelled is ignored and the layout's header stays.
    if (m_export && m_cancelled) {
        SetText(L"dlg_header",
                ShareCode::StringFormat(Tr(L"压缩已取消！成功%d个，失败%d个，其余已取消"),
                                        m_succeeded, m_failed));
        // OK offers the folder only when something was written there.
        if (m_succeeded != 0) SetText(L"btn_ok", Tr(L"前往导出文件夹"));
        ShowAsCancelled();
    } else if (m_export) {
        if (m_failed != 0 && m_succeeded != 0) {
            SetText(L"dlg_header",
                    ShareCode::StringFormat(Tr(L"导出完成！成功%d个，失败%d个，失败原因如下"),
                                            m_succeeded, m_failed));
            SetText(L"btn_ok", Tr(L"前往导出文件夹"));
        } else {
            // Any other pair of counts, such as none succeeded, keeps OK's caption from the
            // layout.
            SetText(L"dlg_header", Tr(L"导出失败，失败原因如下"));
        }
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgFilterResult::ShowAsCancelled() {
    // The user chose the cancel: nothing here is an error to report.
    if (SWindow* mark = FindChildByName(L"img_mark")) mark->SetVisible(FALSE, TRUE);
    if (SWindow* header = FindChildByName(L"dlg_header")) {
        header->SetAttribute(L"pos", L"16,|0", FALSE);
        header->RequestRelayout();
    }
    if (SWindow* service = FindChildByName(L"btn_cancel")) service->SetVisible(FALSE, TRUE);
    // Messages mean failures to list, so the list and the window's size stay as laid out.
    if (!m_messages.empty()) return;
    SWindow* frame = FindChildByName(L"wnd_failures");
    if (!frame) return;
    frame->SetVisible(FALSE, TRUE);
    // Before the screen's scale is applied, which scales this size too.
    const int cut = kFailureListRoom * GetScale() / 100;
    const CSize least = GetHostAttr().GetMinSize(100);
    // The height and minimum size are kept in layout units at 100 percent, so they drop by the
    // unscaled 258.
    const int height = GetHostAttr().GetHeight().ToPixel(100) - kFailureListRoom;
    GetHostAttr().SetAttribute(L"height", std::to_wstring(height), FALSE);
    GetHostAttr().SetAttribute(
        L"minsize", std::to_wstring(least.cx) + L"," + std::to_wstring(least.cy - kFailureListRoom),
        FALSE);
    // At scale 150 the cut is 258*150/100 = 387 pixels; moving the top down by 193 keeps the
    // shorter window centred where it was.
    const CRect rect = GetWindowRect();
    MoveWindow(rect.left, rect.top + cut / 2, rect.Width(), rect.Height() - cut, TRUE);
}

void SDlgFilterResult::SetText(const wchar_t* name, const std::wstring& text) {
    if (SWindow* window = FindChildByName(name)) {
        window->SetWindowText(text);
        // Both take the size of their text.
        window->RequestRelayout();
    }
}

void SDlgFilterResult::OnOK() {
    EndDialog(IDOK);
}

void SDlgFilterResult::OnClose() {
    EndDialog(IDCLOSE);
}

void SDlgFilterResult::OnCustomerService() {
    // An empty callback leaves the button without effect.
    if (m_openCustomerService) m_openCustomerService();
}
