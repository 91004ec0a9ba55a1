#pragma once

// SDlgTipH ("LAYOUT:XML_TIPBOXH"): a modal message box built from page
// templates (tip_page_size.h): 0 export succeeded, 1 export failed, 2 one
// line with two buttons, 3 one line with one button, 4 two lines, 5 "about"
// (the lines are the targets of its two links), 8 export partly succeeded.
//
//   SDlgTipH dlg(3, line, L"", title, L"确认", L"取消");
//   const INT_PTR answer = dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
//
// The texts are shown as given. The OK caption replaces the layout's unless
// it is "确认", the cancel caption unless it is "取消". On every page but
// "about" a first line wider than 300 pixels widens the box to the line
// plus 40 and makes it 182 high. A link opens its target through the
// desktop (only web and mail addresses).
// Results: 1 "btn_ok", 2 "btn_cancel", 8 "btn_close" (Esc) and WM_CLOSE;
// -1 for a page the box does not have (nothing is shown). UI thread only.

#include <string>

#include "uiext/dialog/dlg_base.h"

class SDlgTipH : public kit::SDlgBase {
public:
    SDlgTipH(int page, std::wstring line1, std::wstring line2, std::wstring title,
             std::wstring okText, std::wstring cancelText);

    kit::INT_PTR DoModal(kit::HWND owner = nullptr) override;

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_cancel", OnCancelButton)
        EVENT_NAME_COMMAND(L"text_tipText1", OnLink1)
        EVENT_NAME_COMMAND(L"text_tipText2", OnLink2)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgTipH)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_CLOSE(OnCloseMessage)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    // The page's size before the window takes it.
    kit::BOOL InitFromXml(kit::SXmlNode xmlNode) override;

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnCancelButton() { EndDialog(kit::IDCANCEL); }
    void OnCloseMessage() { EndDialog(kit::IDCLOSE); }
    void OnLink1() { OpenLink(m_line1); }
    void OnLink2() { OpenLink(m_line2); }
    // On the "about" page only: the lines are addresses there.
    void OpenLink(const std::wstring& target) const;

    std::wstring m_line1;
    std::wstring m_line2;
    std::wstring m_title;
    std::wstring m_okText;
    std::wstring m_cancelText;
    int m_page;
};
