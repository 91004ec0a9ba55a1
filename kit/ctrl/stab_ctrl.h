#pragma once

// A tab control without heads ("tabctrl"): its children are its pages and
// exactly one of them, the current one ("curSel", 0 by default), is shown.
// A page without a "pos" or size of its own fills the control's client
// area (pages made from XML). Switching the page fires EventTabSelChanged
// once.
//
// Pages are usually "page" elements (STabPage, with a "title"), but any
// window will do.

#include <string>

#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kit {

inline constexpr int EVT_TAB_SELCHANGED = 12010;

class EventTabSelChanged : public TplEventArgs<EventTabSelChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
    using TplEventArgs::TplEventArgs;
    UINT uOldSel = 0;
    UINT uNewSel = 0;
};

class STabPage : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"page")

public:
    const std::wstring& GetTitle() const { return m_title; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_I18NSTRT(L"title", m_title, FALSE)
    SOUI_ATTRS_END()
    // clang-format on

private:
    std::wstring m_title;
};

class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"tabctrl")

public:
    STabCtrl();

    int GetItemCount() const { return GetChildrenCount(); }
    // The page at `index`, or null.
    SWindow* GetPage(int index) const { return index >= 0 ? GetChild(index) : nullptr; }
    // The page named `name` among the pages, or null.
    SWindow* GetPage(const std::wstring& name) const;
    int GetPageIndex(const SWindow* page) const;
    // -1 while there are no pages.
    int GetCurSel() const { return m_curSel; }
    SWindow* GetCurPage() const { return GetPage(m_curSel); }
    // Shows page `index` and hides the others; FALSE for an index that is
    // not a page. Choosing the current page again changes nothing.
    BOOL SetCurSel(int index);
    BOOL SetCurSel(const std::wstring& name);

    BOOL CreateChildren(SXmlNode xml) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"curSel", OnAttrCurSel)
    SOUI_ATTRS_END()
    // clang-format on

private:
    HRESULT OnAttrCurSel(const std::wstring& value, BOOL loading);
    // Gives the pages their place and shows only the current one.
    void ArrangePages();

    int m_curSel = -1;
    // "curSel" as written, applied once the pages exist.
    int m_wantedSel = 0;
};

}  // namespace kit
