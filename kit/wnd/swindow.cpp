/*
 * Implements the kit's window: a node in a reference-counted tree of siblings, registered under a
 * numeric SWND handle in a process-wide map so that it can be found by handle. A window is built
 * from XML in this order: class defaults, then its "class" attribute, then the element's other
 * attributes, then its children. It lays out its children through its layout object. It paints by
 * sending itself WM_NCPAINT, WM_ERASEBKGND and WM_PAINT, then painting its children, and at the
 * root the focus ring. Input, focus, capture, timers and redraws go through the window's
 * container, and events bubble to the owner or, at the top, to the container.
 */
#include "kit/wnd/swindow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kit/app/application.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/core/ui_thread.h"
#include "kit/gfx/gfx_res.h"
#include "kit/res/named_id.h"
#include "kit/skin/skin_pool.h"
#include "kit/wnd/focus_ring.h"
#include "platform/utf.h"

namespace kit {

namespace {

// Handles come from a counter that only goes up, so no handle is reused while the counter does not
// wrap. The map holds raw pointers, so each window erases itself in its destructor. The mutex
// guards both the counter and the map.
struct SwndRegistry {
    std::mutex mutex;
    SWND last = 0;
    std::unordered_map<SWND, SWindow*> windows;
};

SwndRegistry& Registry() {
    static SwndRegistry registry;
    return registry;
}

}  // namespace

// Returns null for a handle that was never issued or whose window is gone. The pointer holds no
// reference, so the caller must not keep it beyond the window's life.
SWindow* SWindowMgr::GetWindow(SWND swnd) {
    SwndRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(swnd);
    return found == registry.windows.end() ? nullptr : found->second;
}

// The style's new reference is adopted rather than added to. The empty name asks CreateLayout for
// its default layout.
SWindow::SWindow()
    : m_style(SAutoRefPtr<SwndStyle>::Adopt(new SwndStyle())), m_layout(CreateLayout(L"")) {
    // Each window takes the next handle and registers itself before anything else can look it up.
    SwndRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    m_swnd = ++registry.last;
    registry.windows.emplace(m_swnd, this);
    m_events.AddEvent<EventCmd>();
    m_events.AddEvent<EventSwndMouseHover>();
    m_events.AddEvent<EventSwndMouseLeave>();
    m_events.AddEvent<EventSwndStateChanged>();
    m_events.AddEvent<EventSwndVisibleChanged>();
    m_events.AddEvent<EventSwndSize>();
    m_events.AddEvent<EventSwndCreate>();
    m_events.AddEvent<EventSwndDestroy>();
    m_events.AddEvent<EventSetFocus>();
    m_events.AddEvent<EventKillFocus>();
}

// Children are removed, not destroyed. Each one loses the parent's reference and its container,
// and it lives on only if something else still holds it.
SWindow::~SWindow() {
    while (m_firstChild) {
        RemoveChild(m_firstChild);
    }
    // The registry entry goes last, so the window can still be found by handle while its children
    // are removed.
    SwndRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.windows.erase(m_swnd);
}

// --- tree ---

SWindow* SWindow::GetChild(int index) const {
    // A walk from the first child. An index past the end gives null, and so does a negative index,
    // because the loop never runs for it.
    SWindow* child = m_firstChild;
    for (int i = 0; child && i < index; ++i) child = child->m_nextSibling;
    return index < 0 ? nullptr : child;
}

SWindow* SWindow::GetTopLevelParent() {
    SWindow* top = this;
    while (top->m_parent) top = top->m_parent;
    return top;
}

// Only strict ancestors count: a window is not its own descendant.
bool SWindow::IsDescendantOf(const SWindow* ancestor) const {
    for (const SWindow* w = m_parent; w; w = w->m_parent) {
        if (w == ancestor) return true;
    }
    return false;
}

void SWindow::InsertChild(SWindow* child, SWindow* after) {
    KIT_ASSERT_UI_THREAD();
    // A window cannot contain itself or one of its ancestors.
    if (!child || child == this || IsDescendantOf(child)) return;
    // An `after` that is null, or that is not one of this window's children, falls back to
    // appending at the end.
    if (after != ICWND_FIRST && after != ICWND_LAST && (!after || after->m_parent != this)) {
        after = ICWND_LAST;
    }
    // Holds the child while it leaves its old parent, whose Release could otherwise free it before
    // it is linked in here.
    SAutoRefPtr<SWindow> keep(child);
    if (child->m_parent) child->m_parent->RemoveChild(child);

    if (after == ICWND_LAST) after = m_lastChild;
    child->m_prevSibling = after;
    // Example: with children A and B and `after` = A, the child gets prev A and next B, then
    // A.next and B.prev point at it. With no previous sibling, the child goes in ahead of the old
    // first child.
    child->m_nextSibling = after ? after->m_nextSibling : m_firstChild;
    if (child->m_prevSibling) {
        child->m_prevSibling->m_nextSibling = child;
    } else {
        m_firstChild = child;
    }
    if (child->m_nextSibling) {
        child->m_nextSibling->m_prevSibling = child;
    } else {
        m_lastChild = child;
    }
    child->m_parent = this;
    child->m_owner = this;
    ++m_childCount;
    child->AddRef();  // the parent's reference

    // The whole subtree takes this window's container. A child at another scale is rescaled, which
    // reaches its own children too.
    child->SetContainer(m_container);
    if (child->m_scale != m_scale) child->SendSwndMessage(UM_SETSCALE, m_scale);
}

// Only valid for a window that has a parent, which it dereferences. It unlinks the window from its
// siblings and mends the parent's first and last ends. The reference and the container are left to
// the caller.
void SWindow::DetachFromParent() {
    SWindow* parent = m_parent;
    if (m_prevSibling) {
        m_prevSibling->m_nextSibling = m_nextSibling;
    } else {
        parent->m_firstChild = m_nextSibling;
    }
    if (m_nextSibling) {
        m_nextSibling->m_prevSibling = m_prevSibling;
    } else {
        parent->m_lastChild = m_prevSibling;
    }
    m_prevSibling = m_nextSibling = nullptr;
    m_parent = nullptr;
    // An owner other than the parent is kept.
    if (m_owner == parent) m_owner = nullptr;
    --parent->m_childCount;
}

// Order matters. First unlink, then drop the container, which unregisters accelerators while the
// old container is still known. Release comes last because it may free the child.
bool SWindow::RemoveChild(SWindow* child) {
    KIT_ASSERT_UI_THREAD();
    if (!child || child->m_parent != this) return false;
    child->DetachFromParent();
    child->SetContainer(nullptr);
    child->Release();  // the parent's reference
    return true;
}

// WM_DESTROY runs through the whole subtree before removal. `keep` stops a handler from freeing
// the child part way.
bool SWindow::DestroyChild(SWindow* child) {
    if (!child || child->m_parent != this) return false;
    SAutoRefPtr<SWindow> keep(child);
    child->SendSwndMessage(WM_DESTROY);
    return RemoveChild(child);
}

void SWindow::DestroyAllChildren() {
    while (m_firstChild) DestroyChild(m_firstChild);
}

// Elements named include load another XML resource named by their src and build that root's
// children here, recursively. A missing include is reported on stderr and skipped. The result is
// FALSE only for a null node or when there is no application.
BOOL SWindow::CreateChildren(SXmlNode xml) {
    if (!xml) return FALSE;
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return FALSE;
    for (SXmlNode node = xml.FirstChild(); node; node = node.NextSibling()) {
        if (attr::NameEquals(node.Name(), L"include")) {
            SXmlDoc included;
            const std::wstring src = node.AttributeValue(L"src");
            if (app->LoadXml(included, src)) {
                CreateChildren(included.RootElement());
            } else {
                std::fprintf(stderr, "kit: include \"%s\" not found\n",
                             platform::WideToUtf8(src).c_str());
            }
            continue;
        }
        CreateChild(node);
    }
    return TRUE;
}

// Returns a pointer that only the parent's reference keeps alive. Null when there is no
// application or when the element names no window class.
SWindow* SWindow::CreateChild(SXmlNode xml) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!xml || !app) return nullptr;
    SAutoRefPtr<SWindow> child = app->CreateWindowByName(xml.Name());
    if (!child) {
        // Other elements (layout parameters, styles) belong to their parent.
        return nullptr;
    }
    // Inserted before InitFromXml, so the attributes are set with the parent, container and scale
    // already in place. GetTrCtx, for one, reads the parent while text is translated.
    InsertChild(child);
    child->InitFromXml(xml);
    // A window added to a tree that is already laid out gets its place now.
    if (!m_rect.IsRectEmpty()) child->RequestRelayout();
    return child;
}

// Parses the text as one document and builds only its root element as a child. Null on a parse
// failure or when the root is not a window.
SWindow* SWindow::CreateChildrenFromXml(const std::wstring& xmlText) {
    SXmlDoc doc;
    if (!doc.LoadString(xmlText)) return nullptr;
    return CreateChild(doc.RootElement());
}

// --- identity ---

namespace {

// Searches level by level below `root`, which never matches itself. `depth` counts levels: 1 means
// direct children, a negative value means no limit, and 0 finds nothing. The first match in
// sibling order at the shallowest level wins.
template <typename Match>
SWindow* FindBreadthFirst(const SWindow* root, int depth, Match match) {
    std::vector<const SWindow*> level{root};
    for (int d = 1; (depth < 0 || d <= depth) && !level.empty(); ++d) {
        std::vector<const SWindow*> next;
        for (const SWindow* w : level) {
            for (SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
                if (match(c)) return c;
                next.push_back(c);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

}  // namespace

// An ID of 0 matches the first window whose ID was never set.
SWindow* SWindow::FindChildByID(int id, int depth) const {
    return FindBreadthFirst(this, depth, [id](const SWindow* w) { return w->GetID() == id; });
}

// An empty name finds nothing, even though unnamed windows have empty names.
SWindow* SWindow::FindChildByName(const std::wstring& name, int depth) const {
    if (name.empty()) return nullptr;
    return FindBreadthFirst(this, depth,
                            [&name](const SWindow* w) { return w->GetName() == name; });
}

// --- container and scale ---

void SWindow::SetContainer(ISwndContainer* container) {
    // The recursion below runs over the whole subtree even when this window's container is
    // unchanged.
    if (container != m_container) {
        // Only a window with an accelerator calls the container it leaves
        // (which may already be gone for a window that never had one).
        if (m_container && !m_accel.IsEmpty()) UnregisterAccel();
        m_container = container;
        // RegisterAccel does nothing when there is no accelerator or no new container.
        RegisterAccel();
    }
    for (SWindow* c = m_firstChild; c; c = c->m_nextSibling) c->SetContainer(container);
}

// The nearest context set on this window or an ancestor, else the container's, else empty.
std::wstring SWindow::GetTrCtx() const {
    if (!m_trCtx.empty()) return m_trCtx;
    if (m_parent) return m_parent->GetTrCtx();
    return m_container ? m_container->GetTranslatorContext() : std::wstring();
}

std::wstring SWindow::TranslateIn(const std::wstring& source, const SWindow& window) {
    const SApplication* app = SApplication::getSingletonPtr();
    return app ? app->tr(source, window.GetTrCtx()) : source;
}

// --- attributes ---

void SWindow::ApplyAttributes(const AttrList& attributes) {
    // Applied as loading, so none of these attributes invalidate or relayout on their own.
    for (const auto& [name, value] : attributes) SetAttribute(name, value, TRUE);
}

BOOL SWindow::InitFromXml(SXmlNode node) {
    if (!node) return FALSE;
    SApplication* app = SApplication::getSingletonPtr();
    if (app) {
        // Defaults of the class and its bases, the most basic first.
        std::vector<std::wstring> chain =
            app->GetFactories().ClassChain({GetObjectClass(), Window});
        // A class the factories do not know still gets its own defaults.
        if (chain.empty()) chain.push_back(GetObjectClass());
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (const AttrList* defaults = app->GetUiDef().GetObjDefAttr(*it)) {
                ApplyAttributes(*defaults);
            }
        }
    }
    // "class" is set before the other attributes, so the element's own attributes override what
    // the named style sets.
    const std::wstring cls = node.AttributeValue(L"class");
    if (!cls.empty()) SetAttribute(L"class", cls, TRUE);
    for (SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) {
        const std::wstring name = a.Name();
        if (attr::NameEquals(name, L"class")) continue;
        SetAttribute(name, a.Value(), TRUE);
    }
    // Inner text is used as the text only when there is no text attribute. It is trimmed first, so
    // text made only of whitespace is ignored.
    if (!node.HasAttribute(L"text")) {
        const std::wstring inner(attr::Trim(node.Text()));
        if (!inner.empty()) OnAttrText(inner, TRUE);
    }
    // A named window with no ID takes one from the application's name-to-ID mapping.
    if (m_id == 0 && !m_name.empty() && app) {
        m_id = app->Str2ID(m_name);
    }
    // Children are built after this window's own attributes. OnInitFinished, and with it the
    // create event, runs once all children exist.
    CreateChildren(node);
    OnInitFinished(node);
    return TRUE;
}

void SWindow::OnInitFinished(SXmlNode) {
    EventSwndCreate evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

// Tries the style, then the layout parameters, then the layout, and stops at the first that does
// not answer E_FAIL. A name the style knows therefore never reaches the layout. Once loading is
// over, a style length relayouts both the window and its children. A layout parameter relayouts
// the window among its siblings, and a layout attribute lays out the children again.
HRESULT SWindow::SetOtherAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
    HRESULT hr = m_style->SetAttribute(name, value, loading);
    if (hr != E_FAIL) {
        // Of the style, only lengths move things.
        static constexpr std::wstring_view kLayoutStyle[] = {L"padding", L"inset", L"margin",
                                                             L"font", L"maxWidth"};
        const bool movesThings = std::any_of(std::begin(kLayoutStyle), std::end(kLayoutStyle),
                                             [&](auto n) { return attr::NameEquals(name, n); });
        if (SUCCEEDED(hr) && !loading && movesThings) {
            RequestRelayout();
            UpdateChildrenPosition();
        }
        return hr;
    }
    hr = m_layoutParam.SetAttribute(name, value);
    if (hr != E_FAIL) {
        if (SUCCEEDED(hr) && !loading) RequestRelayout();
        return hr;
    }
    hr = m_layout->SetAttribute(name, value);
    if (SUCCEEDED(hr) && !loading) UpdateChildrenPosition();
    return hr;
}

HRESULT SWindow::OnAttrLayout(const std::wstring& value, BOOL loading) {
    // A value that CreateLayout rejects keeps the current layout. S_FALSE means AfterAttribute
    // does not repaint.
    auto layout = CreateLayout(value);
    if (!layout) return E_INVALIDARG;
    m_layout = std::move(layout);
    if (!loading) UpdateChildrenPosition();
    return S_FALSE;
}

HRESULT SWindow::AfterAttribute(const std::wstring& name, const std::wstring& value, BOOL loading,
                                HRESULT hr) {
    // Only an S_OK answer given once loading is over repaints the window.
    if (hr == S_OK && !loading) Invalidate();
    return SObject::AfterAttribute(name, value, loading, hr);
}

HRESULT SWindow::OnAttrID(const std::wstring& value, BOOL) {
    // Tries a number, then a symbolic ID, then the application's named ID table. Anything else is
    // rejected and the ID is left as it was.
    if (const auto number = attr::ParseInt(value)) {
        m_id = *number;
    } else if (const auto symbolic = SymbolicId(value)) {
        m_id = *symbolic;
    } else if (SApplication* app = SApplication::getSingletonPtr();
               app && app->GetNamedIdTable().IdOf(value)) {
        m_id = *app->GetNamedIdTable().IdOf(value);
    } else {
        return E_INVALIDARG;
    }
    return S_FALSE;
}

HRESULT SWindow::OnAttrName(const std::wstring& value, BOOL) {
    m_name = value;
    return S_FALSE;
}

HRESULT SWindow::OnAttrClass(const std::wstring& value, BOOL loading) {
    // The class name is kept even when no style of that name exists. S_OK lets AfterAttribute
    // repaint once loading is over.
    m_class = value;
    if (const AttrList* style = SStylePoolMgr::Instance().GetStyle(value)) {
        ApplyAttributes(*style);
        if (!loading) RequestRelayout();
    }
    return S_OK;
}

HRESULT SWindow::OnAttrText(const std::wstring& value, BOOL) {
    // The resolved source is kept, and the text is marked translated, so TranslateTexts can
    // translate it again after a language change. It is translated in the window's current
    // context.
    m_text.source = ResolveStringRef(value);
    m_text.text = TranslateIn(m_text.source, *this);
    m_text.translated = true;
    return S_OK;
}

HRESULT SWindow::OnAttrTip(const std::wstring& value, BOOL) {
    // S_FALSE: a tip is not painted, so nothing needs repainting.
    m_tip.source = ResolveStringRef(value);
    m_tip.text = TranslateIn(m_tip.source, *this);
    m_tip.translated = true;
    return S_FALSE;
}

HRESULT SWindow::OnAttrVisible(const std::wstring& value, BOOL loading) {
    // `update` is the reverse of `loading`, so nothing is invalidated or relaid out while loading.
    SetVisible(attr::ParseBool(value), !loading);
    return S_FALSE;
}

HRESULT SWindow::OnAttrEnable(const std::wstring& value, BOOL loading) {
    EnableWindow(attr::ParseBool(value), !loading);
    return S_FALSE;
}

HRESULT SWindow::OnAttrChecked(const std::wstring& value, BOOL) {
    SetCheck(attr::ParseBool(value));
    return S_OK;
}

HRESULT SWindow::OnAttrTrCtx(const std::wstring& value, BOOL) {
    m_trCtx = value;
    return S_FALSE;
}

// --- text ---

std::wstring SWindow::GetWindowText(BOOL raw) const {
    // `raw` gives the untranslated source. For text set by SetWindowText, the source and the text
    // are the same.
    return raw ? m_text.source : m_text.text;
}

void SWindow::SetWindowText(const std::wstring& text) {
    const bool changed = m_text.text != text;
    // Text set in code is marked untranslated, so a language change leaves it as it is.
    m_text = STrText{text, text, false};
    Invalidate();
    // A window sized by its text takes its new size, and its neighbours move.
    if (changed && m_parent && m_parent->m_layout->IsContentSized(this)) RequestRelayout();
}

void SWindow::SetToolTipText(const std::wstring& text) {
    m_tip = STrText{text, text, false};
}

void SWindow::TranslateTexts() {
    // Only texts that came from attributes are translated again, each in the window's current
    // context.
    if (m_text.translated) m_text.text = TranslateIn(m_text.source, *this);
    if (m_tip.translated) m_tip.text = TranslateIn(m_tip.source, *this);
}

// --- state ---

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL update) {
    // Clears `remove` and then sets `add`, so a bit in both ends up set. Example: state 0110 with
    // remove 0010 and add 0001 gives 0101. Returns the old state. The event and the repaint happen
    // only when the state really changes.
    const DWORD old = m_state;
    m_state = (m_state & ~remove) | add;
    if (old != m_state) {
        EventSwndStateChanged evt(this);
        evt.dwOldState = old;
        evt.dwNewState = m_state;
        evt.bubbleUp = false;
        FireEvent(evt);
        if (update) Invalidate();
    }
    return old;
}

int SWindow::GetStateIndex() const {
    // Skin state index: 3 for disabled (here or in an ancestor), 2 for pushed or checked, 1 for
    // hover, 0 otherwise. Earlier cases win, so a disabled window under the mouse gives 3.
    if (IsDisabled(TRUE)) return 3;
    if (m_state & (WndState_PushDown | WndState_Check)) return 2;
    if (m_state & WndState_Hover) return 1;
    return 0;
}

BOOL SWindow::IsVisible(BOOL checkParent) const {
    // With `checkParent`, a hidden ancestor hides the window too. Without it, only the window's
    // own flag counts.
    for (const SWindow* w = this; w; w = checkParent ? w->m_parent : nullptr) {
        if (w->m_state & WndState_Invisible) return FALSE;
    }
    return TRUE;
}

void SWindow::SetVisible(BOOL visible, BOOL update) {
    // Compared as booleans, so any nonzero BOOL means visible. When nothing changes, nothing
    // happens, not even the event.
    if ((IsVisible(FALSE) != FALSE) == (visible != FALSE)) return;
    if (!visible && update) Invalidate();  // the area it leaves
    ModifyState(visible ? 0 : WndState_Invisible, visible ? WndState_Invisible : 0);
    EventSwndVisibleChanged evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    // Hidden children take no room in a flow.
    if (update && m_parent) RequestRelayout();
    // InvalidateRect ignores an invisible window. That is why hiding invalidates before the state
    // changes and showing invalidates only after it.
    if (visible && update) Invalidate();
}

BOOL SWindow::IsDisabled(BOOL checkParent) const {
    for (const SWindow* w = this; w; w = checkParent ? w->m_parent : nullptr) {
        if (w->m_state & WndState_Disable) return TRUE;
    }
    return FALSE;
}

void SWindow::EnableWindow(BOOL enable, BOOL update) {
    ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : 0, update);
}

void SWindow::SetCheck(BOOL checked) {
    ModifyState(checked ? WndState_Check : 0, checked ? 0 : WndState_Check, TRUE);
}

ULONG_PTR SWindow::SetUserData(ULONG_PTR data) {
    const ULONG_PTR old = m_userData;
    m_userData = data;
    return old;
}

// --- geometry ---

void SWindow::GetClientRect(CRect* rect) const {
    *rect = m_rect;
    rect->DeflateRect(m_style->GetMargin(m_scale));
}

CRect SWindow::GetClientRect() const {
    CRect rect;
    GetClientRect(&rect);
    return rect;
}

void SWindow::Move(const CRect& rect) {
    // The old area is invalidated before the move and the new one after it. WM_SIZE is sent only
    // when the size changes, packing width and height into LPARAM. Children are laid out on every
    // move, since their rectangles are in host coordinates and shift with the window.
    if (rect == m_rect) return;
    Invalidate();
    const bool resized = rect.Size() != m_rect.Size();
    m_rect = rect;
    if (resized) SendSwndMessage(WM_SIZE, 0, MAKELPARAM(rect.Width(), rect.Height()));
    UpdateChildrenPosition();
    Invalidate();
}

// --- layout ---

CSize SWindow::GetDesiredSize(int widthHint, int heightHint) {
    // A negative hint means no bound. Margin and padding come off the hint before the children are
    // measured and are added back to the result. Example: with a margin of 2 and padding of 3 on
    // each side and a width hint of 100, the children get 90, and a content width of 40 comes back
    // as 50.
    const CRect margin = m_style->GetMargin(m_scale);
    const CRect padding = m_style->GetPadding(m_scale);
    const int extraW = margin.left + margin.right + padding.left + padding.right;
    const int extraH = margin.top + margin.bottom + padding.top + padding.bottom;
    const int roomW = widthHint < 0 ? -1 : std::max(0, widthHint - extraW);
    CSize content = m_layout->MeasureChildren(
        this, roomW, heightHint < 0 ? -1 : std::max(0, heightHint - extraH));
    // The window's own text counts too, in its font; multi-line text wraps
    // at "maxWidth", else at the room there is.
    const std::wstring text = GetWindowText();
    if (!text.empty()) {
        if (IRenderTarget* rt = GetMeasureTarget()) {
            // "maxWidth" covers the whole window, so margin and padding come off it too. A result
            // below zero counts as no maxWidth, and the wrap then follows the room there is.
            const int maxWidth = m_style->GetMaxWidth().IsSpecial()
                                     ? -1
                                     : m_style->GetMaxWidth().ToPixel(m_scale) - extraW;
            int wrapAt = maxWidth >= 0 ? maxWidth : roomW;
            if (maxWidth >= 0 && roomW >= 0) wrapAt = std::min(maxWidth, roomW);
            // With no limit the measuring box is 100000 wide. A limit of 0 becomes 1, so the text
            // still wraps.
            CRect rect(0, 0, wrapAt >= 0 ? std::max(1, wrapAt) : 100000, 100000);
            SPainter painter;
            // Selects this window's font and colour so that the measurement matches painting.
            BeforePaint(rt, painter);
            // The low four format bits are cleared before DT_CALCRECT is added. The text is
            // measured, not drawn.
            DrawText(rt, text, rect, (GetTextAlign() & ~UINT{0xF}) | DT_CALCRECT);
            AfterPaint(rt, painter);
            content.cx = std::max(content.cx, static_cast<int>(rect.Width()));
            content.cy = std::max(content.cy, static_cast<int>(rect.Height()));
        }
    }
    return CSize(content.cx + extraW, content.cy + extraH);
}

CRect SWindow::GetChildrenLayoutRect() const {
    // The client area less padding. It is clamped so that padding wider than the client gives an
    // empty rect at the left or top rather than an inverted one.
    CRect rect = GetClientRect();
    rect.DeflateRect(m_style->GetPadding(m_scale));
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
    return rect;
}

void SWindow::UpdateChildrenPosition() {
    // A window with no children has nothing to lay out.
    if (m_firstChild) m_layout->LayoutChildren(this, GetChildrenLayoutRect());
}

void SWindow::RequestRelayout() {
    // Climbs while the parent is content-sized inside its own parent, since that parent's size
    // then follows this window. Example: C in B in A in root R, where A sizes B to its content and
    // R does not size A. The walk from C stops at B, and A lays out again. B then lays out its
    // children below. With no parent, the window lays out its own children.
    SWindow* window = this;
    while (window->m_parent && window->m_parent->m_parent &&
           window->m_parent->m_parent->m_layout->IsContentSized(window->m_parent)) {
        window = window->m_parent;
    }
    SWindow* target = window->m_parent ? window->m_parent : window;
    target->UpdateChildrenPosition();
    // A content-sized window on the way whose size came out the same was not
    // moved, so its children were not laid out: do it, from the top down.
    std::vector<SWindow*> chain;
    for (SWindow* w = m_parent; w && w != target; w = w->m_parent) chain.push_back(w);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->UpdateChildrenPosition();
    // The root's own size may follow its content (a host sized to it).
    if (!target->m_parent && target->m_container) target->m_container->OnRootContentChanged();
}

void SWindow::Invalidate() {
    // Repaints only the window's own rect.
    InvalidateRect(m_rect);
}

void SWindow::InvalidateRect(const CRect& rect) {
    // A window hidden by its own flag or by an ancestor asks for nothing. Without a container, the
    // request is only counted.
    if (!IsVisible(TRUE)) return;
    if (m_container) {
        m_container->OnRedraw(rect);
    } else {
        ++m_pendingRedraws;
    }
}

// --- events ---

BOOL SWindow::FireEvent(EventArgs& evt) {
    KIT_ASSERT_UI_THREAD();
    // A muted window runs no handlers, does not bubble, and returns FALSE.
    if (m_events.isMuted()) return FALSE;
    // A handler may destroy this window or its owner.
    SAutoRefPtr<SWindow> keep(this);
    SAutoRefPtr<SWindow> keepOwner(m_owner);
    m_events.FireEvent(evt);
    // Bubbling goes to the owner, which InsertChild sets to the parent, or to the container when
    // there is no owner. The result is TRUE when a handler above reported it handled or any
    // handler marked the event handled.
    BOOL aboveHandled = FALSE;
    if (evt.bubbleUp) {
        if (keepOwner) {
            aboveHandled = keepOwner->FireEvent(evt);
        } else if (m_container) {
            aboveHandled = m_container->OnFireEvent(&evt);
        }
    }
    return aboveHandled || evt.handled > 0;
}

BOOL SWindow::FireCommand() {
    // A command bubbles, because EventCmd's bubbleUp is left as it is.
    EventCmd evt(this);
    return FireEvent(evt);
}

// --- kit messages ---

LRESULT SWindow::SendSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    KIT_ASSERT_UI_THREAD();
    // Keeps the window alive while a handler runs, even if the handler removes it from the tree.
    SAutoRefPtr<SWindow> keep(this);
    // The handled flag is saved and restored, so a nested message cannot change the caller's.
    // `handled` receives what ProcessSwndMessage answered.
    const BOOL saved = IsMsgHandled();
    LRESULT result = 0;
    const BOOL kept = ProcessSwndMessage(msg, wParam, lParam, result);
    SetMsgHandled(saved);
    if (handled) *handled = kept;
    return result;
}

BOOL SWindow::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // Each handler macro returns from here when its message matches and the handler leaves it
    // handled. Anything else falls through to FALSE, meaning unhandled.
    MESSAGE_HANDLER_EX(UM_SETSCALE, OnMsgSetScale)
    MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnMsgSetLanguage)
    MESSAGE_HANDLER_EX(WM_DESTROY, OnMsgDestroy)
    MESSAGE_HANDLER_EX(WM_SIZE, OnMsgSize)
    MESSAGE_HANDLER_EX(WM_NCPAINT, OnMsgPaintSteps)
    MESSAGE_HANDLER_EX(WM_ERASEBKGND, OnMsgPaintSteps)
    MESSAGE_HANDLER_EX(WM_PAINT, OnMsgPaintSteps)
    MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MOUSELAST, OnMsgMouse)
    MESSAGE_HANDLER_EX(WM_MOUSEHOVER, OnMsgMouse)
    MESSAGE_HANDLER_EX(WM_MOUSELEAVE, OnMsgMouse)
    MESSAGE_HANDLER_EX(WM_SETFOCUS, OnMsgFocus)
    MESSAGE_HANDLER_EX(WM_KILLFOCUS, OnMsgFocus)
    return FALSE;
}

LRESULT SWindow::OnMsgPaintSteps(UINT msg, WPARAM wParam, LPARAM) {
    // WPARAM carries the render target for all three paint steps, and a null target does nothing.
    // Only the erase step returns a result.
    auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
    if (!rt) return 0;
    if (msg == WM_NCPAINT) {
        OnNcPaint(rt);
    } else if (msg == WM_ERASEBKGND) {
        return OnEraseBkgnd(rt);
    } else {
        OnPaint(rt);
    }
    return 0;
}

LRESULT SWindow::OnMsgMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt = CPoint::FromLParam(lParam);
    const UINT flags = GET_KEYSTATE_WPARAM(wParam);
    switch (msg) {
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, pt);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, pt);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDbClk(flags, pt);
            break;
        case WM_MOUSEHOVER:
            OnMouseHover(flags, pt);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_MOUSEWHEEL:
            // The wheel delta is the signed high word of WPARAM.
            return OnMouseWheel(flags, static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), pt);
        default:
            // Moves and the other buttons do nothing by default.
            SetMsgHandled(FALSE);
            break;
    }
    return 0;
}

LRESULT SWindow::OnMsgFocus(UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_SETFOCUS) {
        // WPARAM carries the handle of the other window in the focus change.
        OnSetFocus(static_cast<SWND>(wParam));
    } else {
        OnKillFocus(static_cast<SWND>(wParam));
    }
    return 0;
}

LRESULT SWindow::OnMsgSetScale(UINT, WPARAM wParam, LPARAM) {
    OnScaleChanged(static_cast<int>(wParam));
    return 0;
}

LRESULT SWindow::OnMsgSetLanguage(UINT, WPARAM, LPARAM) {
    OnLanguageChanged();
    return 0;
}

LRESULT SWindow::OnMsgDestroy(UINT, WPARAM, LPARAM) {
    OnDestroy();
    return 0;
}

LRESULT SWindow::OnMsgSize(UINT, WPARAM wParam, LPARAM lParam) {
    // Width and height come from the low and high words of LPARAM, as Move packs them.
    OnSize(static_cast<UINT>(wParam), CSize(LOWORD(lParam), HIWORD(lParam)));
    return 0;
}

void SWindow::OnScaleChanged(int scale) {
    // Children are rescaled before this window lays them out, so the layout sees their new sizes.
    m_scale = scale;
    for (SWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        c->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
    UpdateChildrenPosition();
    Invalidate();
}

void SWindow::OnLanguageChanged() {
    // Texts are translated again first, and children follow, so content-sized windows are measured
    // with their new texts.
    TranslateTexts();
    for (SWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        c->SendSwndMessage(UM_SETLANGUAGE);
    }
    UpdateChildrenPosition();
    Invalidate();
}

void SWindow::OnDestroy() {
    // The destroy event fires before the container forgets the window. Children get WM_DESTROY
    // after their parent. Nothing is unlinked here.
    EventSwndDestroy evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    if (m_container) m_container->OnSwndLeave(this);
    for (SWindow* c = m_firstChild; c; c = c->m_nextSibling) c->SendSwndMessage(WM_DESTROY);
}

void SWindow::OnSize(UINT, CSize size) {
    EventSwndSize evt(this);
    evt.szWnd = size;
    evt.bubbleUp = false;
    FireEvent(evt);
}

// --- painting ---

void SWindow::RedrawRegion(IRenderTarget* rt, const CRect& clip) {
    // Only the window's own hidden flag is checked. A hidden window is skipped with its whole
    // subtree, so no ancestor check is needed during the walk. Nothing is painted outside `clip`.
    if (!rt || !IsVisible(FALSE)) return;
    const CRect box = m_rect & clip;
    if (box.IsRectEmpty()) return;
    SAutoRefPtr<SWindow> keep(this);
    rt->PushClipRect(box);
    SPainter painter;
    // Font and text colour are set for the whole window, and each child sets and restores its own.
    BeforePaint(rt, painter);
    // The frame is clipped to the window. The background, the content and the children are clipped
    // to the client area below.
    SendSwndMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(rt));
    const CRect client = GetClientRect() & box;
    if (!client.IsRectEmpty()) {
        rt->PushClipRect(client);
        SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
        SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt));
        // Children paint in sibling order, so later siblings end up on top. SwndFromPoint searches
        // in reverse to match this.
        for (SWindow* c = m_firstChild; c; c = c->m_nextSibling) c->RedrawRegion(rt, client);
        // The ring goes over the whole tree, so the root draws it last.
        if (!m_parent && m_container && m_container->IsFocusCueShown()) {
            // A ring is drawn only for a visible, enabled descendant of this root. The root itself
            // never gets one.
            const SWindow* focus = SWindowMgr::GetWindow(m_container->GetFocus());
            if (focus && focus != this && focus->IsDescendantOf(this) && focus->IsVisible(TRUE) &&
                !focus->IsDisabled(TRUE)) {
                DrawFocusRing(rt, *focus);
            }
        }
        rt->PopClip();
    }
    // Restores in reverse order: font and colour first, then the outer clip.
    AfterPaint(rt, painter);
    rt->PopClip();
}

SAutoRefPtr<IFont> SWindow::GetStyleFont() const {
    // The nearest font spec up the parent chain, applied at this window's scale. With none
    // anywhere, the default spec is used.
    for (const SWindow* w = this; w; w = w->m_parent) {
        if (!w->m_style->GetFontSpec().empty()) {
            return GetFontBySpec(w->m_style->GetFontSpec(), m_scale);
        }
    }
    return GetFontBySpec(L"", m_scale);
}

COLORREF SWindow::GetStyleTextColor() const {
    // Each window up the chain is asked in its own state, and the first valid colour wins. Black
    // when there is none.
    for (const SWindow* w = this; w; w = w->m_parent) {
        const COLORREF color = w->m_style->GetTextColor(w->GetStateIndex());
        if (color != CR_INVALID) return color;
    }
    return RGBOPAQUE(0, 0, 0);
}

ISkinObj* SWindow::GetBkgndSkin() const {
    const std::wstring& name = m_style->GetSkinName();
    return name.empty() ? nullptr : GETSKIN(name, m_scale);
}

// `painter.saved` makes AfterPaint restore only once, and not at all without a BeforePaint.
void SWindow::BeforePaint(IRenderTarget* rt, SPainter& painter) {
    painter.oldFont = rt->SelectFont(GetStyleFont());
    painter.oldTextColor = rt->SetTextColor(GetStyleTextColor());
    painter.saved = true;
}

void SWindow::AfterPaint(IRenderTarget* rt, SPainter& painter) {
    if (!painter.saved) return;
    rt->SelectFont(painter.oldFont);
    rt->SetTextColor(painter.oldTextColor);
    painter.saved = false;
}

void SWindow::DrawText(IRenderTarget* rt, const std::wstring& text, CRect& rect, UINT format) {
    rt->DrawText(text, rect, format);
}

UINT SWindow::GetTextAlign() const {
    return m_style->GetTextAlign();
}

void SWindow::OnNcPaint(IRenderTarget* rt) {
    const CRect client = GetClientRect();
    // No margin means no frame. There is also nothing to paint without either a frame skin or a
    // border colour.
    if (client == m_rect) return;
    ISkinObj* ncSkin =
        m_style->GetNcSkinName().empty() ? nullptr : GETSKIN(m_style->GetNcSkinName(), m_scale);
    const COLORREF border = m_style->GetBorderColor();
    if (!ncSkin && border == CR_INVALID) return;
    // The four strips around the client area.
    const CRect strips[] = {CRect(m_rect.left, m_rect.top, m_rect.right, client.top),
                            CRect(m_rect.left, client.bottom, m_rect.right, m_rect.bottom),
                            CRect(m_rect.left, client.top, client.left, client.bottom),
                            CRect(client.right, client.top, m_rect.right, client.bottom)};
    // Strips outside the current clip are skipped.
    const CRect visible = rt->GetClipBox();
    for (const CRect& strip : strips) {
        if ((strip & visible).IsRectEmpty()) continue;
        if (ncSkin) {
            SClipGuard clip(rt, strip);
            // The skin is laid over the whole window rect but clipped to one strip at a time,
            // leaving the client area to the background.
            ncSkin->DrawByState(rt, m_rect, GetStateIndex(), m_style->GetAlpha());
        } else {
            rt->FillSolidRect(strip, border);
        }
    }
}

BOOL SWindow::OnEraseBkgnd(IRenderTarget* rt) {
    const CRect client = GetClientRect();
    if (ISkinObj* skin = GetBkgndSkin()) {
        skin->DrawByState(rt, client, GetStateIndex(), m_style->GetAlpha());
    } else if (m_style->GetBkgndColor() != CR_INVALID) {
        rt->FillSolidRect(client, m_style->GetBkgndColor());
    }
    // Returns TRUE even when neither a skin nor a colour was drawn.
    return TRUE;
}

void SWindow::OnPaint(IRenderTarget* rt) {
    const std::wstring text = GetWindowText();
    if (text.empty()) return;
    SPainter painter;
    BeforePaint(rt, painter);
    CRect rect = GetClientRect();
    // Text goes inside the padding, in the style font and colour.
    rect.DeflateRect(m_style->GetPadding(m_scale));
    DrawText(rt, text, rect, GetTextAlign());
    AfterPaint(rt, painter);
}

// --- input ---

SWND SWindow::SwndFromPoint(const CPoint& pt, BOOL includeMsgTransparent) const {
    // Children are searched last to first, so the one painted on top wins. They are hit only
    // inside the client area. A message-transparent window lets the point through (0) unless it is
    // asked to include itself, though its children can still be hit.
    if (!IsVisible(FALSE) || !m_rect.PtInRect(pt)) return 0;
    if (GetClientRect().PtInRect(pt)) {
        for (const SWindow* c = m_lastChild; c; c = c->m_prevSibling) {
            if (const SWND hit = c->SwndFromPoint(pt, includeMsgTransparent)) return hit;
        }
    }
    return (m_msgTransparent && !includeMsgTransparent) ? 0 : m_swnd;
}

SWND SWindow::SetCapture() {
    return m_container ? m_container->OnSetSwndCapture(m_swnd) : 0;
}

BOOL SWindow::ReleaseCapture() {
    // Releases only when this window is the one holding the capture.
    if (!m_container || m_container->OnGetSwndCapture() != m_swnd) return FALSE;
    return m_container->OnReleaseSwndCapture();
}

void SWindow::SetFocus() {
    if (m_container) m_container->OnSetSwndFocus(m_swnd);
}

void SWindow::KillFocus() {
    // IsFocused is true only when there is a container, so the call below has one.
    if (IsFocused()) m_container->OnSetSwndFocus(0);
}

BOOL SWindow::IsFocused() const {
    return m_container && m_container->GetFocus() == m_swnd;
}

BOOL SWindow::OnUpdateCursor(const CPoint&) {
    const std::wstring& cursor = m_style->GetCursor();
    if (cursor.empty() || !m_container) return FALSE;
    m_container->SetSwndCursor(cursor);
    return TRUE;
}

BOOL SWindow::UpdateToolTip(const CPoint&, SwndToolTipInfo& info) {
    // The tip targets the whole window rect, with cookie 0.
    if (m_tip.text.empty()) return FALSE;
    info.swnd = m_swnd;
    info.dwCookie = 0;
    info.rcTarget = m_rect;
    info.strTip = m_tip.text;
    return TRUE;
}

bool SWindow::OnAcceleratorPressed(const SAccelerator&) {
    // A window that is hidden or disabled, itself or by an ancestor, returns false so the key is
    // not used here.
    if (!IsVisible(TRUE) || IsDisabled(TRUE)) return false;
    FireCommand();
    return true;
}

HRESULT SWindow::OnAttrAccel(const std::wstring& value, BOOL) {
    // A value that does not parse keeps the old accelerator. Otherwise the window's old
    // registrations are dropped before the new one is registered.
    const auto accel = SAccelerator::Parse(value);
    if (!accel) return E_INVALIDARG;
    UnregisterAccel();
    m_accel = *accel;
    RegisterAccel();
    return S_FALSE;
}

void SWindow::RegisterAccel() {
    if (m_accel.IsEmpty() || !m_container) return;
    if (IAcceleratorMgr* mgr = m_container->GetAcceleratorMgr()) {
        mgr->RegisterAccelerator(m_accel, this);
    }
}

void SWindow::UnregisterAccel() {
    if (!m_container) return;
    if (IAcceleratorMgr* mgr = m_container->GetAcceleratorMgr()) mgr->UnregisterAccelerators(this);
}

void SWindow::OnLButtonDown(UINT, CPoint) {
    // Capture sends the button-up here even when it happens off the window.
    SetCapture();
    if (m_focusable) SetFocus();
    ModifyState(WndState_PushDown, 0, TRUE);
}

void SWindow::OnLButtonDbClk(UINT flags, CPoint pt) {
    // A double-click acts as a second press.
    OnLButtonDown(flags, pt);
}

void SWindow::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // The command fires only on a release inside the window after a press on it. The press state
    // is cleared either way.
    if (!(m_state & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    if (m_rect.PtInRect(pt)) FireCommand();
}

void SWindow::OnMouseHover(UINT, CPoint) {
    ModifyState(WndState_Hover, 0, TRUE);
    EventSwndMouseHover evt(this);
    FireEvent(evt);
}

void SWindow::OnMouseLeave() {
    ModifyState(0, WndState_Hover, TRUE);
    EventSwndMouseLeave evt(this);
    FireEvent(evt);
}

BOOL SWindow::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    // The wheel goes up to the parent, repacked into WPARAM and LPARAM. The parent's handled flag
    // becomes this window's. At the root, it stays unhandled.
    if (!m_parent) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    BOOL handled = FALSE;
    const LRESULT result = m_parent->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, delta),
                                                     MAKELPARAM(pt.x, pt.y), &handled);
    SetMsgHandled(handled);
    return static_cast<BOOL>(result);
}

void SWindow::OnSetFocus(SWND) {
    EventSetFocus evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    // The event does not bubble. The repaint lets the window's look follow the focus change.
    Invalidate();
}

void SWindow::OnKillFocus(SWND) {
    EventKillFocus evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    Invalidate();
}

// --- timers ---

BOOL SWindow::SetTimer(UINT id, UINT elapseMs) {
    // Without a container, no timer is set and the result is FALSE. The same holds for KillTimer.
    return m_container ? m_container->RegisterSwndTimer(m_swnd, id, elapseMs) : FALSE;
}

BOOL SWindow::KillTimer(UINT id) {
    return m_container ? m_container->UnregisterSwndTimer(m_swnd, id) : FALSE;
}

}  // namespace kit
