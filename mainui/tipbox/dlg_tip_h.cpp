/*
 * Runs the modal tip box for one page template. DoModal refuses a page missing from the page
 * table. InitFromXml gives the host that page's laid-out size before the base class builds the
 * window. OnInitDialog then selects the page's tab, fills in its captions and lines, and may
 * resize the box to fit a long first line. Link clicks on the two lines reach OpenLink, which acts
 * on the about page only.
 */
#include "mainui/tipbox/dlg_tip_h.h"

#include <optional>
#include <utility>

#include "kit/ctrl/stab_ctrl.h"
#include "kit/svc/platform_services.h"
#include "mainui/tipbox/tip_page_size.h"
#include "uiext/helpers/window_text.h"

using namespace kit;

SDlgTipH::SDlgTipH(int page, std::wstring line1, std::wstring line2, std::wstring title,
                   std::wstring okText, std::wstring cancelText)
    : SDlgBase(L"LAYOUT:XML_TIPBOXH"),
      m_line1(std::move(line1)),
      m_line2(std::move(line2)),
      m_title(std::move(title)),
      m_okText(std::move(okText)),
      m_cancelText(std::move(cancelText)),
      m_page(page) {}

INT_PTR SDlgTipH::DoModal(HWND owner) {
    // An empty page is no message: refused before anything shows.
    if (!TipBoxPagePosition(m_page)) return -1;
    return SDlgBase::DoModal(owner);
}

BOOL SDlgTipH::InitFromXml(SXmlNode xmlNode) {
    // The size is set before SDlgBase::InitFromXml so the window is created at it; a page without
    // a size keeps the layout's own, though DoModal has already refused such pages.
    if (const std::optional<TipBoxSize> size = TipBoxPageSize(m_page)) {
        GetHostAttr().SetAttribute(L"width", std::to_wstring(size->width), TRUE);
        GetHostAttr().SetAttribute(L"height", std::to_wstring(size->height), TRUE);
    }
    return SDlgBase::InitFromXml(xmlNode);
}

BOOL SDlgTipH::OnInitDialog(HWND, LPARAM) {
    auto* tabs = FindChildByName2<STabCtrl>(L"tab_page");
    const std::optional<int> position = TipBoxPagePosition(m_page);
    // Page is null when the tab control is missing or has no tab at that position; none of the
    // texts are then set, but the base init still runs below.
    SWindow* page = tabs && position ? tabs->GetPage(*position) : nullptr;
    if (page) {
        tabs->SetCurSel(*position);
        SWindow* line1 = page->FindChildByName(L"text_tipText1");
        SWindow* line2 = page->FindChildByName(L"text_tipText2");
        SWindow* ok = page->FindChildByName(L"btn_ok");
        SWindow* cancel = page->FindChildByName(L"btn_cancel");
        // A caption equal to the layout's default is not written, so the layout's own caption
        // stays.
        if (ok && m_okText != L"确认") ok->SetWindowText(m_okText);
        if (cancel && m_cancelText != L"取消") cancel->SetWindowText(m_cancelText);
        if (SWindow* title = page->FindChildByName(L"text_title")) title->SetWindowText(m_title);
        if (line1) {
            // In 100 % units, as the page sizes are.
            const int scale = GetScale();
            // Measured pixels are divided by the scale: at scale 150 a 480 px line gives 320,
            // which is over kTipBoxLineRoom (300), so the size becomes 360 x 182 and is applied as
            // 540 x 273 pixels.
            const int width = ShareCode::MeasureWindowText(line1, m_line1).cx * 100 / scale;
            // On the about page the line is a link target, so it goes into the tooltip and never
            // resizes the box.
            if (m_page == kTipBoxAboutPage) {
                line1->SetToolTipText(m_line1);
            } else if (const std::optional<TipBoxSize> size = TipBoxSizeForLine(m_page, width);
                       size && width > kTipBoxLineRoom) {
                SetWindowPos(nullptr, 0, 0, size->width * scale / 100, size->height * scale / 100,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            line1->SetWindowText(m_line1);
        }
        // The about page's second link keeps its caption.
        if (line2 && m_page != kTipBoxAboutPage) line2->SetWindowText(m_line2);
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgTipH::OpenLink(const std::wstring& target) const {
    // Lines on other pages are plain text, and an empty target has nothing to open.
    if (m_page != kTipBoxAboutPage || target.empty()) return;
    GetShellOpen().OpenUrl(target);
}
