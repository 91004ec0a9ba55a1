#pragma once

// The attributes of a host layout's top element:
//
//   <SOUI title="@string/title" width="-1" height="-1" translucent="1"
//         resizable="0" margin="5,5,5,5" minsize="400,300" trCtx="dlg_x">
//     <root ...> ... </root>
//   </SOUI>
//
//   title            the window text ("@string/" resolved, translated in
//                    the host's context)
//   width, height    the window's size; -1 takes the size of the content
//   size             "w,h": both at once
//   minsize          "w,h": the smallest size a user can make it
//   margin           "a", "h,v" or "l,t,r,b": the border that resizes a
//                    resizable window
//   resizable        the user may resize it (by its margin)
//   translucent      per-pixel alpha (a layered window)
//   alpha            opacity of the whole window, 0-255
//   appWnd           a taskbar entry; toolWindow: none
//   sendWheel2Hover  the wheel goes to the window under the pointer, not to
//                    the focused one
//   wndType          "normal" or "appMain" (the program's main window)
//   trCtx            the translation context of the layout's texts
// Lengths are layout sizes (scaled with the window).

#include <optional>
#include <string>

#include "kit/core/layout_size.h"
#include "kit/wnd/swnd_style.h"

namespace kit {

class SHostWndAttr : public SObject {
    SOUI_CLASS_NAME(SObject, L"hostattr")

public:
    enum class WndType { normal = 0, appMain = 1 };

    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetTitleSource() const { return m_titleSource; }
    std::wstring GetTrCtx() const override { return m_trCtx; }
    const SLayoutSize& GetWidth() const { return m_width; }
    const SLayoutSize& GetHeight() const { return m_height; }
    CSize GetMinSize(int scale) const;
    CRect GetMargin(int scale) const { return m_margin.ToPixel(scale); }
    bool IsResizable() const { return m_resizable; }
    bool IsTranslucent() const { return m_translucent; }
    BYTE GetAlpha() const { return m_alpha; }
    bool IsAppWnd() const { return m_appWnd; }
    bool IsToolWindow() const { return m_toolWindow; }
    bool IsSendWheel2Hover() const { return m_sendWheel2Hover; }
    WndType GetWndType() const { return m_wndType; }

    // The title again in the current language.
    void Retranslate();

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"title", OnAttrTitle)
        ATTR_CUSTOM(L"width", OnAttrWidth)
        ATTR_CUSTOM(L"height", OnAttrHeight)
        ATTR_CUSTOM(L"size", OnAttrSize)
        ATTR_CUSTOM(L"minsize", OnAttrMinSize)
        ATTR_CUSTOM(L"margin", OnAttrMargin)
        ATTR_BOOL(L"resizable", m_resizable, FALSE)
        ATTR_BOOL(L"translucent", m_translucent, FALSE)
        ATTR_CUSTOM(L"alpha", OnAttrAlpha)
        ATTR_BOOL(L"appWnd", m_appWnd, FALSE)
        ATTR_BOOL(L"toolWindow", m_toolWindow, FALSE)
        ATTR_BOOL(L"sendWheel2Hover", m_sendWheel2Hover, FALSE)
        ATTR_ENUM_BEGIN(L"wndType", WndType, FALSE)
            ATTR_ENUM_VALUE(L"normal", WndType::normal)
            ATTR_ENUM_VALUE(L"appMain", WndType::appMain)
        ATTR_ENUM_END(m_wndType)
        ATTR_STRINGW(L"trCtx", m_trCtx, FALSE)
    SOUI_ATTRS_BREAK()
    // clang-format on

private:
    HRESULT OnAttrTitle(const std::wstring& value, BOOL loading);
    HRESULT OnAttrWidth(const std::wstring& value, BOOL loading);
    HRESULT OnAttrHeight(const std::wstring& value, BOOL loading);
    HRESULT OnAttrSize(const std::wstring& value, BOOL loading);
    HRESULT OnAttrMinSize(const std::wstring& value, BOOL loading);
    HRESULT OnAttrMargin(const std::wstring& value, BOOL loading);
    HRESULT OnAttrAlpha(const std::wstring& value, BOOL loading);

    std::wstring m_titleSource;
    std::wstring m_title;
    std::wstring m_trCtx;
    SLayoutSize m_width{SLayoutSize::kWrapContent, LayoutUnit::px};
    SLayoutSize m_height{SLayoutSize::kWrapContent, LayoutUnit::px};
    SLayoutSize m_minWidth;
    SLayoutSize m_minHeight;
    SLayoutRect m_margin;
    bool m_resizable = false;
    bool m_translucent = false;
    BYTE m_alpha = 0xFF;
    bool m_appWnd = false;
    bool m_toolWindow = false;
    bool m_sendWheel2Hover = false;
    WndType m_wndType = WndType::normal;
};

}  // namespace kit
