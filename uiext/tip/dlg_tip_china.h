#pragma once

// The program's one message and question box (layout "XML_MYTIP"): a title,
// one or more lines of text, an optional icon, an OK button, a No button
// and a close button. A button whose caption is empty is hidden (and so is
// its key), so one dialog serves as a notice (OK only), a yes/no question
// (both) or a text with the close button alone.
//
//   SDlgTipChina dlg(L"提示", L"确定", L"取消");
//   dlg.AddLine(L"...");
//   if (dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow()) == IDOK) ...
//
// Results: 1 "btn_ok" (Enter), 2 "btn_no" (N) and WM_CLOSE (Alt+F4),
// 8 "btn_close" (Esc), 100 ended by the registry. The texts are read once,
// when the dialog builds its content at WM_INITDIALOG.
//
// Sizing: the window takes the size of its content, at least 320 layout
// units wide inside its padding (then the lines stretch across it); the
// lines' area is held to 800 units wide (and, with SetMaxLines, to that many
// lines) and scrolls beyond. The size found is then written into the layout
// in pixels, so that later layouts keep it at any scale.
// UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "uiext/dialog/dlg_base.h"

namespace kit {

class SDlgTipChina : public SDlgBase {
public:
    using Callback = std::function<bool()>;

    SDlgTipChina();
    SDlgTipChina(const std::wstring& title, const std::wstring& okText, const std::wstring& noText);
    SDlgTipChina(const std::wstring& title, const std::wstring& line1, const std::wstring& line2,
                 const std::wstring& iconSkin, const std::wstring& okText,
                 const std::wstring& noText);

    SDlgTipChina& SetTitle(const std::wstring& title);
    SDlgTipChina& AddLine(const std::wstring& line);
    SDlgTipChina& SetOkText(const std::wstring& text);
    SDlgTipChina& SetNoText(const std::wstring& text);
    SDlgTipChina& SetCenterAlign(bool center);
    SDlgTipChina& SetIconSkin(const std::wstring& skin);
    // Lines as read-only, selectable edits instead of labels.
    SDlgTipChina& SetEditable(bool editable);
    // Asked before the button ends the dialog; false keeps it open.
    SDlgTipChina& SetOkCallback(Callback callback);
    SDlgTipChina& SetNoCallback(Callback callback);
    // How many lines show before the text scrolls; -1 all.
    SDlgTipChina& SetMaxLines(int lines);
    SDlgTipChina& SetTopMost(bool topMost);
    bool IsTopMost() const { return m_topMost; }
    // After WM_INITDIALOG builds the lines again from the texts (the window
    // keeps its size); before it nothing happens. The argument is unused.
    void SetFlagAndRelayout(int flag);

    // The window's text and tooltip; its "size" "0,0" for an empty text,
    // "-1,-1" otherwise.
    static void SetTextAndSize(SWindow* window, const std::wstring& text);

    // Centres the window on its parent (the mask when one was laid), inside
    // the work area; a topmost dialog also comes to the front.
    virtual void PlaceWindow();

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_ok", OnOk)
        EVENT_NAME_COMMAND(L"btn_no", OnNo)
        EVENT_NAME_COMMAND(L"btn_close", OnCloseButton)
        CHAIN_EVENT_MAP(SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgTipChina)
        MSG_WM_INITDIALOG(OnInitDialog)
        CHAIN_MSG_MAP(SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    BOOL OnInitDialog(HWND focus, LPARAM param);
    void OnOk();
    void OnNo();
    void OnCloseButton() { EndDialog(IDCLOSE); }

private:
    bool IsLineLimited() const;
    void BuildContent();
    void FitWidth();
    void FixWindowSize();
    void SetButtonText(const wchar_t* name, const std::wstring& text);

    bool m_topMost = false;
    std::wstring m_title;
    std::wstring m_iconSkin;
    std::wstring m_okText;
    std::wstring m_noText;
    std::vector<std::wstring> m_lines;
    Callback m_okCallback;
    Callback m_noCallback;
    int m_maxLines = -1;
    int m_maxWidth = 800;         // layout units
    int m_minContentWidth = 320;  // layout units
    bool m_center = false;
    bool m_initialised = false;
    bool m_editable = false;
};

}  // namespace kit
