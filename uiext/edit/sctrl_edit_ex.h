#pragma once

// SCtrlEditEx ("edit2"): the kit's edit as an in-place editor that says when
// editing begins and ends. Editing is having the focus: while editing the
// control shows the checked state (for skins), watches its host's loop so
// that a left press anywhere outside it ends editing, and takes its "accel"
// key, which also ends editing. Each change fires SEvtEditStateChanged
// (1 begins, 0 ends).
//
// "align" sets the text alignment of the style and the paragraphs alike;
// "colorTextDisable" the text colour while disabled, which is drawn at 70 %
// of its opacity.
//
// Not registered by the program; it exists for layouts that want it.

#include "kit/edit/sedit.h"
#include "kit/msg/message_loop.h"
#include "kit/wnd/accelerator.h"

namespace kit {

inline constexpr int EVT_EDIT_STATE_CHANGED = 10000011;

class SEvtEditStateChanged : public TplEventArgs<SEvtEditStateChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_EDIT_STATE_CHANGED, L"on_richedit_edit_end")
    using TplEventArgs::TplEventArgs;
    int nEditing = 0;
};

class SCtrlEditEx : public SEdit, public IMessageFilter {
    SOUI_CLASS_NAME(SEdit, L"edit2")

public:
    SCtrlEditEx();
    ~SCtrlEditEx() override;

    BOOL IsEditing() const { return m_editing; }
    const SAccelerator& GetEndKey() const { return m_endKey; }

    // --- IMessageFilter: never consumes ---
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The end key: ends editing; always taken.
    bool OnAcceleratorPressed(const SAccelerator& accel) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"accel", OnAttrAccel)
        ATTR_CUSTOM(L"align", OnAttrAlign)
        ATTR_CUSTOM(L"colorTextDisable", OnAttrColorTextDisable)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(WM_ENABLE, OnEnableMsg)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnSetFocus(SWND oldFocus) override;
    void OnKillFocus(SWND newFocus) override;
    void OnDestroy() override;
    void OnPaint(IRenderTarget* rt) override;
    LRESULT OnEnableMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    HRESULT OnAttrAccel(const std::wstring& value, BOOL loading);
    HRESULT OnAttrAlign(const std::wstring& value, BOOL loading);
    HRESULT OnAttrColorTextDisable(const std::wstring& value, BOOL loading);

    void SetEditing(bool editing);
    void WatchLoop(bool watch);
    IAcceleratorMgr* AccelMgr() const;

    bool m_editing = false;
    SAccelerator m_endKey;
    SMessageLoop* m_watchedLoop = nullptr;
};

}  // namespace kit
