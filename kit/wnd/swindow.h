#pragma once

// The base of every control: a windowless node of a host's window tree.
// A window has an id and a name, attributes set from XML or code, a state
// (hover, pushed, checked, disabled, hidden), a style, an event set whose
// events bubble up the owner chain to the host, kit messages handled by a
// message map, a scale (100-300) and one pointer-sized user value.
//
// Painting: a host paints a window and its subtree with RedrawRegion: the
// non-client part (ncskin or border colour in the margin), the background
// (skin or colour), the content (WM_PAINT: the text by the style), then the
// children in z-order, each clipped to its parent's client rectangle. Font
// and text colour come from the style, else from the nearest ancestor's.
//
// Input: the host routes mouse messages to the window under the pointer (or
// the capturing one) and keys to the focused one. By default a left press
// captures the mouse, focuses a focusable window and shows it pushed; the
// release inside the window fires the command event. WM_MOUSEHOVER and
// WM_MOUSELEAVE set the hover state and fire their events; the wheel (in
// host client coordinates, like the other mouse messages) goes up to the
// parent. Window timers and accelerators ("accel") go through the container.
//
// Ownership: a parent holds one reference to each child. InsertChild takes
// a reference; RemoveChild drops it (hold your own to keep the window);
// DestroyChild also tells the subtree it is going.
//
// Only the UI thread touches windows. Messages posted from elsewhere carry
// the window's SWND and are resolved with SWindowMgr::GetWindow on delivery.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/gfx/render_target.h"
#include "kit/layout/layout.h"
#include "kit/layout/layout_param.h"
#include "kit/wnd/accelerator.h"
#include "kit/wnd/attr_map.h"
#include "kit/wnd/event_set.h"
#include "kit/wnd/sobject.h"
#include "kit/wnd/swnd_container.h"
#include "kit/wnd/swnd_msg_map.h"
#include "kit/wnd/swnd_style.h"

namespace kit {

// State bits of a window.
inline constexpr DWORD WndState_Normal = 0;
inline constexpr DWORD WndState_Hover = 1;
inline constexpr DWORD WndState_PushDown = 2;
inline constexpr DWORD WndState_Check = 4;
inline constexpr DWORD WndState_Invisible = 8;
inline constexpr DWORD WndState_Disable = 16;

// A window text: the source as written and its translation.
struct STrText {
    std::wstring source;
    std::wstring text;
    bool translated = false;  // retranslated when the language changes
};

// The font and text colour a window selected for painting, to restore.
struct SPainter {
    SAutoRefPtr<IFont> oldFont;
    COLORREF oldTextColor = 0;
    bool saved = false;
};

// The tooltip of the window under the pointer, in host client coordinates.
struct SwndToolTipInfo {
    SWND swnd = 0;
    DWORD dwCookie = 0;  // tells apart several tips of one window
    CRect rcTarget;
    std::wstring strTip;
};

class ISkinObj;
class SWindow;
// Where a new child goes among its siblings.
inline SWindow* const ICWND_FIRST = nullptr;
inline SWindow* const ICWND_LAST = reinterpret_cast<SWindow*>(~std::uintptr_t{0});

class SWindow : public SObject, public MsgHandledState, public IAcceleratorTarget {
    SOUI_CLASS_NAME_EX(SObject, L"window", Window)

public:
    SWindow();
    ~SWindow() override;

    // --- tree ---
    SWindow* GetParent() const { return m_parent; }
    SWindow* GetFirstChild() const { return m_firstChild; }
    SWindow* GetLastChild() const { return m_lastChild; }
    SWindow* GetNextSibling() const { return m_nextSibling; }
    SWindow* GetPrevSibling() const { return m_prevSibling; }
    int GetChildrenCount() const { return m_childCount; }
    SWindow* GetChild(int index) const;
    // The root of the tree this window is in.
    SWindow* GetTopLevelParent();
    bool IsDescendantOf(const SWindow* ancestor) const;
    // Inserts after `after` (ICWND_FIRST, ICWND_LAST or a child). A child of
    // another parent is moved. The child joins this window's container, owner
    // and scale.
    void InsertChild(SWindow* child, SWindow* after = ICWND_LAST);
    // Detaches the child and drops the parent's reference.
    bool RemoveChild(SWindow* child);
    // Tells the child's subtree it is going (WM_DESTROY), then removes it.
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    // The owner receives this window's events after its own subscribers;
    // the parent unless set otherwise.
    SWindow* GetOwner() const { return m_owner; }
    void SetOwner(SWindow* owner) { m_owner = owner; }
    // Creates the children described by the element's child elements. An
    // "include" element inserts the children of the layout named by its
    // "src". Unknown element names are skipped. False when `xml` is empty.
    virtual BOOL CreateChildren(SXmlNode xml);
    // Creates a child from one element (the first element of an XML text).
    SWindow* CreateChild(SXmlNode xml);
    SWindow* CreateChildrenFromXml(const std::wstring& xmlText);

    // --- identity ---
    SWND GetSwnd() const { return m_swnd; }
    // Breadth first; depth -1 searches the whole subtree, 1 only children.
    SWindow* FindChildByID(int id, int depth = -1) const;
    SWindow* FindChildByName(const std::wstring& name, int depth = -1) const;
    template <typename T>
    T* FindChildByName2(const std::wstring& name, int depth = -1) const {
        SWindow* found = FindChildByName(name, depth);
        return (found && found->IsClass(T::GetClassName())) ? static_cast<T*>(found) : nullptr;
    }
    template <typename T>
    T* FindChildByID2(int id, int depth = -1) const {
        SWindow* found = FindChildByID(id, depth);
        return (found && found->IsClass(T::GetClassName())) ? static_cast<T*>(found) : nullptr;
    }

    // --- container and scale ---
    ISwndContainer* GetContainer() const { return m_container; }
    // For this window and its subtree.
    void SetContainer(ISwndContainer* container);
    int GetScale() const { return m_scale; }
    std::wstring GetTrCtx() const override;

    // --- attributes ---
    BOOL InitFromXml(SXmlNode node) override;
    HRESULT AfterAttribute(const std::wstring& name, const std::wstring& value, BOOL loading,
                           HRESULT hr) override;
    const std::wstring& GetClassStyleName() const { return m_class; }

    // --- text ---
    // The translated text, or the source with `raw`.
    std::wstring GetWindowText(BOOL raw = FALSE) const;
    // Code texts are shown as given (code translates them itself).
    virtual void SetWindowText(const std::wstring& text);
    std::wstring GetToolTipText() const { return m_tip.text; }
    void SetToolTipText(const std::wstring& text);

    // --- state ---
    DWORD GetState() const { return m_state; }
    // Returns the old state; fires EventSwndStateChanged when it changes.
    DWORD ModifyState(DWORD add, DWORD remove, BOOL update = FALSE);
    // 0 normal, 1 hover, 2 pushed or checked, 3 disabled.
    int GetStateIndex() const;
    // With `checkParent`, hidden when any ancestor is hidden.
    BOOL IsVisible(BOOL checkParent = FALSE) const;
    void SetVisible(BOOL visible, BOOL update = FALSE);
    BOOL IsDisabled(BOOL checkParent = FALSE) const;
    void EnableWindow(BOOL enable, BOOL update = FALSE);
    BOOL IsChecked() const { return (m_state & WndState_Check) != 0; }
    void SetCheck(BOOL checked);
    // Takes the focus when pressed with the mouse ("focusable").
    BOOL IsFocusable() const { return m_focusable; }
    // One of the windows Tab and Shift+Tab visit: focusable ones, and the
    // controls the keyboard works (they override this).
    virtual BOOL IsTabStop() const { return m_focusable; }
    SwndStyle& GetStyle() { return *m_style; }
    const SwndStyle& GetStyle() const { return *m_style; }

    // --- user data ---
    ULONG_PTR GetUserData() const { return m_userData; }
    ULONG_PTR SetUserData(ULONG_PTR data);

    // --- layout ---
    // The layout of this window's children ("layout" attribute).
    ILayout* GetLayout() const { return m_layout.get(); }
    // This window's own layout attributes, read by its parent's layout.
    const SLayoutParam& GetLayoutParam() const { return m_layoutParam; }
    SLayoutParam& GetLayoutParam() { return m_layoutParam; }
    // The size the window wants for its content, margin and padding
    // included; the hints are the room available (-1 unknown). Controls
    // that draw content of their own override it.
    virtual CSize GetDesiredSize(int widthHint, int heightHint);
    // The client rectangle less the padding, where the children go.
    CRect GetChildrenLayoutRect() const;
    // Places the children inside the layout area again.
    virtual void UpdateChildrenPosition();
    // Lays out again what depends on this window: its parent, and further up
    // while the windows there take their size from their content.
    void RequestRelayout();

    // --- geometry ---
    // In the host's client coordinates.
    void GetWindowRect(CRect* rect) const { *rect = m_rect; }
    CRect GetWindowRect() const { return m_rect; }
    // The window rect less the style's margin.
    virtual void GetClientRect(CRect* rect) const;
    CRect GetClientRect() const;
    // Moves the window and lays out its children; a change of size sends
    // WM_SIZE (wParam 0, lParam the new size) to it first.
    virtual void Move(const CRect& rect);
    // Repaints the window's part of the host.
    void Invalidate();
    void InvalidateRect(const CRect& rect);

    // --- painting ---
    // Paints the window and its subtree where it meets `clip` (host client
    // coordinates); nothing for a hidden window.
    void RedrawRegion(IRenderTarget* rt, const CRect& clip);
    // Selects the window's font and its text colour for its state; AfterPaint
    // restores what was selected before.
    virtual void BeforePaint(IRenderTarget* rt, SPainter& painter);
    virtual void AfterPaint(IRenderTarget* rt, SPainter& painter);
    // How the window draws (and, with DT_CALCRECT, measures) its texts.
    virtual void DrawText(IRenderTarget* rt, const std::wstring& text, CRect& rect, UINT format);
    // DT_* flags of the window's text.
    virtual UINT GetTextAlign() const;
    // The style's font at the window's scale, else the nearest ancestor's,
    // else the default font; null without a render factory.
    SAutoRefPtr<IFont> GetStyleFont() const;
    // The text colour for the window's state, else the nearest ancestor's;
    // opaque black when none sets one.
    COLORREF GetStyleTextColor() const;
    // The style's background skin at the window's scale, or null.
    ISkinObj* GetBkgndSkin() const;

    // --- input ---
    // The window under `pt` in this subtree: the last child (the topmost)
    // first; hidden windows and, unless asked, "msgTransparent" ones are
    // passed over. 0 when the point is outside.
    virtual SWND SwndFromPoint(const CPoint& pt, BOOL includeMsgTransparent = FALSE) const;
    // True when `pt` (host client coordinates) lies in a non-client part of
    // the window that takes input itself (scroll bars), or that part holds
    // the mouse; the host then sends mouse messages as their non-client
    // twins (WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, ...) and WM_NCMOUSELEAVE when
    // the pointer leaves that part.
    virtual BOOL OnNcHitTest(CPoint) { return FALSE; }
    BOOL IsMsgTransparent() const { return m_msgTransparent; }
    // Returns the window that had the capture (0 outside a container).
    SWND SetCapture();
    BOOL ReleaseCapture();
    void SetFocus();
    void KillFocus();
    BOOL IsFocused() const;
    // Sets the cursor for the pointer at `pt`; FALSE lets the parent choose.
    virtual BOOL OnUpdateCursor(const CPoint& pt);
    // The tooltip for the pointer at `pt`; FALSE when the window has none.
    virtual BOOL UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info);
    const SAccelerator& GetAccel() const { return m_accel; }
    // A visible, enabled window takes its accelerator and fires its command.
    bool OnAcceleratorPressed(const SAccelerator& accel) override;

    // --- timers: WM_TIMER (wParam the id) through the container ---
    BOOL SetTimer(UINT id, UINT elapseMs);
    BOOL KillTimer(UINT id);

    // --- events ---
    SEventSet* GetEventSet() { return &m_events; }
    bool AddEvent(int id, LPCWSTR name) { return m_events.AddEvent(id, name); }
    bool subscribeEvent(int id, const Subscriber& subscriber) {
        return m_events.subscribeEvent(id, subscriber);
    }
    bool subscribeEvent(const std::wstring& name, const Subscriber& subscriber) {
        return m_events.subscribeEvent(name, subscriber);
    }
    template <typename Obj, typename Evt>
    bool subscribeEvent(bool (Obj::*fn)(Evt*), Obj* obj) {
        return m_events.subscribeEvent(fn, obj);
    }
    bool unsubscribeEvent(int id, const Subscriber& subscriber) {
        return m_events.unsubscribeEvent(id, subscriber);
    }
    // Subscribers of this window, then (unless a handler cleared
    // `bubbleUp`) the owner's FireEvent, at the top the container. A muted
    // window fires nothing. True when some handler handled it.
    virtual BOOL FireEvent(EventArgs& evt);
    BOOL FireCommand();

    // --- kit messages ---
    // Runs the message through the window's message map; `handled` tells
    // whether an entry kept it.
    LRESULT SendSwndMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                            BOOL* handled = nullptr);
    virtual BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"id", OnAttrID)
        ATTR_CUSTOM(L"name", OnAttrName)
        ATTR_CUSTOM(L"class", OnAttrClass)
        ATTR_CUSTOM(L"text", OnAttrText)
        ATTR_CUSTOM(L"tip", OnAttrTip)
        ATTR_CUSTOM(L"toolTip", OnAttrTip)
        ATTR_CUSTOM(L"visible", OnAttrVisible)
        ATTR_CUSTOM(L"show", OnAttrVisible)
        ATTR_CUSTOM(L"enable", OnAttrEnable)
        ATTR_CUSTOM(L"checked", OnAttrChecked)
        ATTR_BOOL(L"focusable", m_focusable, FALSE)
        ATTR_UINT(L"data", m_userData, FALSE)
        ATTR_CUSTOM(L"trCtx", OnAttrTrCtx)
        ATTR_CUSTOM(L"layout", OnAttrLayout)
        ATTR_BOOL(L"msgTransparent", m_msgTransparent, FALSE)
        ATTR_CUSTOM(L"accel", OnAttrAccel)
        // Style (and layout) attributes come last.
        else {
            hr = SetOtherAttribute(strAttribName, strValue, bLoading);
            if (hr == ::kit::E_FAIL) return hr;
        }
        return this->AfterAttribute(strAttribName, strValue, bLoading, hr);
    }
// clang-format on

protected :
    // Kit message handlers; overrides call these to keep the propagation.
    virtual void
    OnScaleChanged(int scale);
virtual void OnLanguageChanged();
virtual void OnDestroy();
virtual void OnSize(UINT type, CSize size);
// Painting steps (WM_NCPAINT, WM_ERASEBKGND, WM_PAINT with the render
// target in wParam).
virtual void OnNcPaint(IRenderTarget* rt);
virtual BOOL OnEraseBkgnd(IRenderTarget* rt);
virtual void OnPaint(IRenderTarget* rt);
// Mouse and focus (see the class comment).
virtual void OnLButtonDown(UINT flags, CPoint pt);
virtual void OnLButtonUp(UINT flags, CPoint pt);
virtual void OnLButtonDbClk(UINT flags, CPoint pt);
virtual void OnMouseHover(UINT flags, CPoint pt);
virtual void OnMouseLeave();
virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
virtual void OnSetFocus(SWND oldFocus);
virtual void OnKillFocus(SWND newFocus);
// After the XML element's attributes and children are in place.
void OnInitFinished(SXmlNode node) override;

HRESULT OnAttrID(const std::wstring& value, BOOL loading);
HRESULT OnAttrName(const std::wstring& value, BOOL loading);
HRESULT OnAttrClass(const std::wstring& value, BOOL loading);
HRESULT OnAttrText(const std::wstring& value, BOOL loading);
HRESULT OnAttrTip(const std::wstring& value, BOOL loading);
HRESULT OnAttrVisible(const std::wstring& value, BOOL loading);
HRESULT OnAttrEnable(const std::wstring& value, BOOL loading);
HRESULT OnAttrChecked(const std::wstring& value, BOOL loading);
HRESULT OnAttrTrCtx(const std::wstring& value, BOOL loading);
HRESULT OnAttrLayout(const std::wstring& value, BOOL loading);
HRESULT OnAttrAccel(const std::wstring& value, BOOL loading);

// Attributes of the style, the layout parameters and the layout; E_FAIL
// for names none of them knows.
virtual HRESULT SetOtherAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading);
// Applies a list of attributes (loading).
void ApplyAttributes(const AttrList& attributes);

LRESULT OnMsgSetScale(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgSetLanguage(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgDestroy(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgSize(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgPaintSteps(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgMouse(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT OnMsgFocus(UINT msg, WPARAM wParam, LPARAM lParam);

// Counts redraw requests when no container takes them (for tests and
// for windows not yet in a host).
int m_pendingRedraws = 0;

private:
void DetachFromParent();
void RegisterAccel();
void UnregisterAccel();
void TranslateTexts();
static std::wstring TranslateIn(const std::wstring& source, const SWindow& window);

SWindow* m_parent = nullptr;
SWindow* m_firstChild = nullptr;
SWindow* m_lastChild = nullptr;
SWindow* m_prevSibling = nullptr;
SWindow* m_nextSibling = nullptr;
SWindow* m_owner = nullptr;
int m_childCount = 0;

ISwndContainer* m_container = nullptr;
SWND m_swnd = 0;
DWORD m_state = WndState_Normal;
bool m_focusable = false;
bool m_msgTransparent = false;
SAccelerator m_accel;
ULONG_PTR m_userData = 0;
int m_scale = 100;
std::wstring m_class;
std::wstring m_trCtx;
STrText m_text;
STrText m_tip;
SAutoRefPtr<SwndStyle> m_style;
SEventSet m_events;
CRect m_rect;
std::unique_ptr<ILayout> m_layout;
SLayoutParam m_layoutParam;
};

// Windows by SWND. Resolving a handle that is gone gives null.
class SWindowMgr {
public:
    static SWindow* GetWindow(SWND swnd);
};

}  // namespace kit
