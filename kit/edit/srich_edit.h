#pragma once

// The kit's edit control: "richedit" (SRichEdit) and "edit" (SEdit, one
// line). Plain text in the window's font, one line or several ("multiLines":
// "\n" separates paragraphs, long lines wrap at the width), with a
// selection, a blinking caret, the clipboard (kit/svc/clipboard.h), an undo
// history and text from input methods.
//
// Attributes: "multiLines", "readOnly" (the user cannot change the text; it
// can still be selected and copied), "wantReturn" (Enter starts a new line
// in a multi-line edit; otherwise the host's Enter handling applies),
// "number" (typed characters limited to digits, '.' and '-'), "maxBuf" (the
// most characters the user can bring the text to), "align" (paragraph
// alignment: left, center, right), "notifyChange" (EN_CHANGE, on unless
// "0"), "wordWrap" (multi-line: wrap long lines, on unless "0"). The style's
// "pathEllipsis" makes a one-line edit without the focus show its text as a
// path shortened in the middle (kit/gfx/text_layout.h) when it is wider than
// the edit; with the focus the whole text shows, to select and copy.
//
// Keys: arrows, Home/End (Ctrl: the whole text), Page Up/Down, Ctrl+arrows
// by words, Shift extends; Backspace/Delete (Ctrl: a word), Ctrl+A, Ctrl+C,
// Ctrl+X, Ctrl+V (and Ctrl+Insert, Shift+Insert, Shift+Delete), Ctrl+Z undo,
// Ctrl+Y redo. Mouse: a press places the caret (Shift extends), a drag
// selects, a double click selects a word. The wheel scrolls a multi-line
// edit whose text is taller than the window.
//
// Notifications: EventRENotify (16000) with EN_CHANGE after every change of
// the text, by the user or by code (SetWindowText, ReplaceSel, undo), and
// EN_SETFOCUS / EN_KILLFOCUS with the focus (after the kit's focus events).
// A muted window fires nothing.
//
// Selections go by character indexes, 0 to the length; EM_GETSEL,
// EM_SETSEL, EM_EXGETSEL and EM_EXSETSEL answer as on Windows (start 0 and
// end -1 select all; start -1 removes the selection; positions are clamped).

#include <string>
#include <vector>

#include "kit/edit/edit_buffer.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kit {

// Edit messages the kit answers besides EM_EXGETSEL and EM_EXSETSEL.
inline constexpr UINT EM_GETSEL = 0x00B0;             // wParam, lParam: DWORD* start, end
inline constexpr UINT EM_SETSEL = 0x00B1;             // wParam start, lParam end
inline constexpr UINT EM_REPLACESEL = 0x00C2;         // lParam const wchar_t*
inline constexpr UINT EM_SETREADONLY = 0x00CF;        // wParam flag
inline constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;  // lParam the limit

// The selection of EM_EXGETSEL and EM_EXSETSEL.
struct CHARRANGE {
    LONG cpMin = 0;
    LONG cpMax = 0;
};

inline constexpr int EVT_RE_NOTIFY = 16000;

class EventRENotify : public TplEventArgs<EventRENotify> {
public:
    KIT_EVENT_ID_NAME(EVT_RE_NOTIFY, L"on_richedit_notify")
    using TplEventArgs::TplEventArgs;
    DWORD iNotify = 0;  // EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS
    void* pv = nullptr;
    HRESULT hr = S_OK;
};

enum class ParaAlign { Left = 0, Center = 1, Right = 2 };

class SRichEdit : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"richedit")

public:
    SRichEdit();
    ~SRichEdit() override;

    // --- text ---
    // Replaces the text (a multi-line edit keeps "\n" for every line break);
    // the caret goes to the start and the undo history is cleared. Fires
    // EN_CHANGE.
    void SetWindowText(const std::wstring& text) override;
    int GetWindowTextLength() const { return m_buffer.Length(); }

    // --- selection, by character index ---
    // Ordered ends.
    void GetSel(LONG& start, LONG& end) const;
    // As EM_SETSEL: the caret goes to `end`.
    void SetSel(LONG start, LONG end, BOOL noScroll = FALSE);
    void SelectAll() { SetSel(0, -1); }
    std::wstring GetSelText() const { return m_buffer.SelectedText(); }
    int GetCaretIndex() const { return m_buffer.Caret(); }
    // Replaces the selection as code does (also in a read-only edit, beyond
    // "maxBuf"); fires EN_CHANGE. With `canUndo` the user can undo it.
    void ReplaceSel(const std::wstring& text, BOOL canUndo = TRUE);

    // --- editing, as the user does it (nothing in a read-only edit) ---
    void Cut();
    void Copy();
    void Paste();
    void Clear();
    BOOL Undo();
    BOOL Redo();
    BOOL CanUndo() const { return m_buffer.CanUndo(); }

    // --- behaviour ---
    BOOL GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(BOOL readOnly);
    BOOL IsMultiLine() const { return m_multiLines; }
    // The most characters the user can bring the text to; 0 for no limit.
    int GetLimitText() const { return m_maxBuf; }
    void SetLimitText(int limit) { m_maxBuf = limit < 0 ? 0 : limit; }
    ParaAlign GetParaAlign() const { return m_align; }
    void SetParaAlign(ParaAlign align);
    // The text colour; CR_INVALID (the default) takes the style's colour for
    // the window's state. Returns the previous one.
    COLORREF SetDefaultTextColor(COLORREF color);
    COLORREF GetDefaultTextColor() const { return m_textColor; }

    // --- where things are, in host client coordinates ---
    // The caret's rectangle (also while it is hidden).
    CRect GetCaretRect();
    // The rectangle the text is laid out in (the client area less the
    // padding).
    CRect GetTextRect() const;
    // The character index nearest to a point.
    int CharFromPos(CPoint pt);
    // The top-left corner of a character's cell.
    CPoint PosFromChar(int index);
    // The text an input method is composing, shown at the caret.
    const std::wstring& GetComposition() const { return m_preedit; }
    BOOL IsCaretShown() const { return m_caretOn; }

    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"multiLines", OnAttrMultiLines)
        ATTR_CUSTOM(L"readOnly", OnAttrReadOnly)
        ATTR_BOOL(L"wantReturn", m_wantReturn, FALSE)
        ATTR_BOOL(L"number", m_number, FALSE)
        ATTR_CUSTOM(L"maxBuf", OnAttrMaxBuf)
        ATTR_BOOL(L"notifyChange", m_notifyChange, FALSE)
        ATTR_CUSTOM(L"wordWrap", OnAttrWordWrap)
        ATTR_ENUM_BEGIN(L"align", ParaAlign, TRUE)
            ATTR_ENUM_VALUE(L"left", ParaAlign::Left)
            ATTR_ENUM_VALUE(L"center", ParaAlign::Center)
            ATTR_ENUM_VALUE(L"right", ParaAlign::Right)
        ATTR_ENUM_END(m_align)
        ATTR_CUSTOM(L"text", OnAttrEditText)
    SOUI_ATTRS_END()
    // clang-format on

    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_CHAR(OnChar)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MESSAGE_HANDLER_EX(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER_EX(WM_IME_CHAR, OnImeChar)
        MESSAGE_HANDLER_EX(WM_IME_STARTCOMPOSITION, OnImeComposition)
        MESSAGE_HANDLER_EX(WM_IME_ENDCOMPOSITION, OnImeComposition)
        MESSAGE_HANDLER_EX(WM_IME_REQUEST, OnImeRequest)
        MESSAGE_HANDLER_EX(EM_GETSEL, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_SETSEL, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_EXGETSEL, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_EXSETSEL, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_REPLACESEL, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_SETREADONLY, OnEditMessage)
        MESSAGE_HANDLER_EX(EM_EXLIMITTEXT, OnEditMessage)
        MESSAGE_HANDLER_EX(WM_CUT, OnEditMessage)
        MESSAGE_HANDLER_EX(WM_COPY, OnEditMessage)
        MESSAGE_HANDLER_EX(WM_PASTE, OnEditMessage)
        MESSAGE_HANDLER_EX(WM_CLEAR, OnEditMessage)
        MESSAGE_HANDLER_EX(WM_UNDO, OnEditMessage)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    BOOL OnEraseBkgnd(IRenderTarget* rt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnSetFocus(SWND oldFocus) override;
    void OnKillFocus(SWND newFocus) override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    void OnDestroy() override;
    void OnSize(UINT type, CSize size) override;
    BOOL OnUpdateCursor(const CPoint& pt) override;

    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint pt);
    // Extends the selection being dragged to the point.
    void DragTo(CPoint pt);
    LRESULT OnGetDlgCode(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnImeChar(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnImeComposition(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnImeRequest(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnEditMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    HRESULT OnAttrMultiLines(const std::wstring& value, BOOL loading);
    HRESULT OnAttrReadOnly(const std::wstring& value, BOOL loading);
    HRESULT OnAttrMaxBuf(const std::wstring& value, BOOL loading);
    HRESULT OnAttrWordWrap(const std::wstring& value, BOOL loading);
    HRESULT OnAttrEditText(const std::wstring& value, BOOL loading);

    // Fires EventRENotify with `code`.
    void Notify(WORD code);
    // The text the user would insert: filtered ("number", one line) and
    // cut to "maxBuf"; false when nothing can be inserted.
    bool ReplaceSelByUser(std::wstring text, bool typing);
    bool DeleteByUser(int from, int to);
    // After a change of the text: layout, caret, redraw, EN_CHANGE.
    void TextChanged();

private:
    // One line on the screen: characters [start, start + length) of the
    // shown text, and the x of every position in it from the line's left.
    struct Line {
        int start = 0;
        int length = 0;
        int width = 0;
        std::vector<int> x;  // length + 1 offsets
    };
    // The text as shown: the composition at the caret, control characters
    // of a one-line edit as blanks.
    std::wstring ShownText() const;
    int ToShown(int index) const;
    int FromShown(int index) const;
    void EnsureLayout();
    void InvalidateLayout() {
        m_layoutValid = false;
        m_shortPathValid = false;
    }
    // Whether the text shows as a shortened path ("pathEllipsis", one line,
    // no focus, nothing being composed).
    bool ShowsShortPath() const;
    // The shortened path for `width` in the font selected into `rt`, kept
    // until the text, the width or the font changes.
    const std::wstring& ShortPath(IRenderTarget* rt, int width);
    // The line holding a shown index (at a wrap, the later line).
    int LineOf(int shownIndex);
    int LineLeft(const Line& line) const;  // in content coordinates
    int LineTop(int line) const;           // in content coordinates
    CPoint ContentOrigin() const;          // host coordinates of content (0, 0)
    int ShownIndexAt(CPoint pt);
    int CaretWidth() const;
    void EnsureCaretVisible();
    void ClampScroll();
    void MoveCaret(int index, bool extend);
    void MoveVertically(int lines, bool extend);
    void RestartCaretBlink();
    void StopCaret();
    COLORREF TextColor() const;
    // The style's padding, or the default room inside the default frame.
    CRect TextPadding() const;
    bool HasOwnLook() const;

    SEditBuffer m_buffer;
    bool m_multiLines = false;
    bool m_readOnly = false;
    bool m_wantReturn = false;
    bool m_number = false;
    bool m_notifyChange = true;
    bool m_wordWrap = true;
    int m_maxBuf = 0;
    ParaAlign m_align = ParaAlign::Left;
    COLORREF m_textColor = CR_INVALID;

    // Layout of the shown text.
    std::vector<Line> m_lines;
    bool m_layoutValid = false;
    int m_layoutRoom = -1;
    SAutoRefPtr<IFont> m_layoutFont;
    int m_layoutCaret = -1;
    int m_lineHeight = 0;
    int m_contentWidth = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_preferredX = -1;  // up and down keep to this x

    // The shortened path shown without the focus.
    std::wstring m_shortPath;
    bool m_shortPathValid = false;
    int m_shortPathWidth = -1;
    SAutoRefPtr<IFont> m_shortPathFont;

    // Caret blinking and mouse selection.
    bool m_caretOn = false;
    bool m_dragging = false;
    bool m_dragWords = false;
    std::pair<int, int> m_dragWord{0, 0};
    CPoint m_dragPoint;

    // Input-method composition.
    bool m_composing = false;
    std::wstring m_preedit;
    int m_preeditCursor = 0;
};

}  // namespace kit
