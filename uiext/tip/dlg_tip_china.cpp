/*
 * Builds a message dialog from texts stored by the chaining setters and the constructors, all read
 * when WM_INITDIALOG arrives. OnInitDialog creates one line window per non-empty line from XML,
 * measures them to cap the lines' area and mark it as scrolling, and sets the button captions. It
 * then runs the base initialisation, widens the window to the minimum content width, places it,
 * and writes its size into the host layout in pixels. After that, SetFlagAndRelayout can rebuild
 * the lines, and the OK and No callbacks can keep the dialog open.
 */
#include "uiext/tip/dlg_tip_china.h"

#include <algorithm>

#include "uiext/helpers/window_text.h"

namespace kit {

namespace {

// A dialog without text keeps a blank line of this many spaces.
constexpr size_t kBlankLineLength = 28;

// Room a button's text gets beyond its measured width, in layout units:
// glyph widths do not scale exactly with the window.
constexpr int kButtonTextSlack = 2;

// Gives a layout value with an explicit pixel unit, for example 150 becomes "150px".
std::wstring Pixels(int value) {
    return std::to_wstring(value) + L"px";
}

// Widens the button when its text would not fit its layout width; a
// translation may be much longer than the source text.
void FitButtonToText(SWindow* button, const std::wstring& text) {
    // An empty caption leaves the width as it is; SetButtonText hides that button anyway.
    if (text.empty()) return;
    const int scale = std::max(1, button->GetScale());
    const CRect padding = button->GetStyle().GetPadding(scale);
    // The pixels the caption needs: its measured width plus the button's left and right padding at
    // the current scale.
    const int needed = ShareCode::MeasureWindowText(button, text).cx + padding.left + padding.right;
    const auto& width = button->GetLayoutParam().GetWidth();
    // -1 when the button has no width or a special one; such a width is never changed below, and
    // neither is one that already fits.
    const int current = width && !width->IsSpecial() ? width->ToPixel(scale) : -1;
    if (current < 0 || needed <= current) return;
    // Pixels go back to layout units by rounding up at the percent scale, then the slack is added:
    // needed 151 at scale 150 gives (15100 + 149) / 150 = 101, so the width becomes "103".
    const int units = (needed * 100 + scale - 1) / scale + kButtonTextSlack;
    button->SetAttribute(L"width", std::to_wstring(units), FALSE);
}

}  // namespace

// No captions are set, so both OK and No are hidden and only the close button remains.
SDlgTipChina::SDlgTipChina() : SDlgBase(L"XML_MYTIP") {}

SDlgTipChina::SDlgTipChina(const std::wstring& title, const std::wstring& okText,
                           const std::wstring& noText)
    : SDlgBase(L"XML_MYTIP"), m_title(title), m_okText(okText), m_noText(noText) {}

// Both lines are stored even when empty; BuildContent skips empty ones.
SDlgTipChina::SDlgTipChina(const std::wstring& title, const std::wstring& line1,
                           const std::wstring& line2, const std::wstring& iconSkin,
                           const std::wstring& okText, const std::wstring& noText)
    : SDlgBase(L"XML_MYTIP"),
      m_title(title),
      m_iconSkin(iconSkin),
      m_okText(okText),
      m_noText(noText),
      m_lines{line1, line2} {}

SDlgTipChina& SDlgTipChina::SetTitle(const std::wstring& title) {
    m_title = title;
    return *this;
}

// Lines are kept in order and shown top to bottom; an empty one makes no window.
SDlgTipChina& SDlgTipChina::AddLine(const std::wstring& line) {
    m_lines.push_back(line);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetOkText(const std::wstring& text) {
    m_okText = text;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetNoText(const std::wstring& text) {
    m_noText = text;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetCenterAlign(bool center) {
    m_center = center;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetIconSkin(const std::wstring& skin) {
    m_iconSkin = skin;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetEditable(bool editable) {
    m_editable = editable;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetOkCallback(Callback callback) {
    m_okCallback = std::move(callback);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetNoCallback(Callback callback) {
    m_noCallback = std::move(callback);
    return *this;
}

// -1 means no limit. Any value below 1 makes BuildContent count every line's height, and 0 still
// marks the area as limited.
SDlgTipChina& SDlgTipChina::SetMaxLines(int lines) {
    m_maxLines = lines;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetTopMost(bool topMost) {
    m_topMost = topMost;
    return *this;
}

// The old line windows are destroyed first so the rebuild does not add a second set. Title, icon
// and buttons are reset in place, and the window keeps the pixel size FixWindowSize wrote.
void SDlgTipChina::SetFlagAndRelayout(int) {
    if (!m_initialised) return;
    if (SWindow* tip = FindChildByName(L"wnd_tip")) tip->DestroyAllChildren();
    BuildContent();
}

void SDlgTipChina::SetTextAndSize(SWindow* window, const std::wstring& text) {
    if (!window) return;
    window->SetWindowText(text);
    window->SetToolTipText(text);
    window->SetAttribute(L"size", text.empty() ? L"0,0" : L"-1,-1", FALSE);
}

// m_initialised is set only after placing, so a SetFlagAndRelayout call made during these steps
// does nothing.
BOOL SDlgTipChina::OnInitDialog(HWND, LPARAM) {
    BuildContent();
    // The lines are measured before the window takes its screen's scale.
    OnBaseInitDialog();
    FitWidth();
    PlaceWindow();
    m_initialised = true;
    FixWindowSize();
    return TRUE;
}

bool SDlgTipChina::IsLineLimited() const {
    return m_maxLines != -1 && m_maxLines < static_cast<int>(m_lines.size());
}

void SDlgTipChina::BuildContent() {
    if (SWindow* title = FindChildByName(L"title_name")) title->SetWindowText(m_title);
    SetWindowText(m_title);
    if (SWindow* icon = FindChildByName(L"img_tip")) {
        icon->SetAttribute(L"skin", m_iconSkin, FALSE);
        if (m_iconSkin.empty()) icon->SetAttribute(L"extend", L"0,0,0,0", FALSE);
    }
    SWindow* tip = FindChildByName(L"wnd_tip");
    if (!tip) return;
    if (m_center) tip->SetAttribute(L"gravity", L"center", FALSE);

    // Each line is an edit (SetEditable) or a plain window of class cls_tip_txt, aligned to match
    // SetCenterAlign.
    const std::wstring lineXml = std::wstring(L"<") + (m_editable ? L"edit" : L"window") +
                                 L" class=\"cls_tip_txt\" align=\"" +
                                 (m_center ? L"center" : L"left") + L"\"/>";
    // The number of lines whose height still counts toward the area's height.
    int remaining = m_maxLines < 1 ? static_cast<int>(m_lines.size()) : m_maxLines;
    int totalWidth = 0;
    int totalHeight = 0;
    for (const std::wstring& line : m_lines) {
        if (line.empty()) continue;
        SWindow* lineWnd = tip->CreateChildrenFromXml(lineXml);
        if (!lineWnd) continue;
        lineWnd->SetWindowText(line);
        lineWnd->SetToolTipText(line);
        const CRect inset = lineWnd->GetStyle().GetPadding(lineWnd->GetScale());
        const CSize text = ShareCode::MeasureWindowText(lineWnd, line);
        // Only the first lines up to the limit add height. Every line adds to the width, so a line
        // that must be scrolled to still widens the area.
        if (remaining > 0) {
            totalHeight += text.cy + inset.top + inset.bottom;
            --remaining;
        }
        totalWidth = std::max(totalWidth, inset.left + text.cx + inset.right);
    }
    const bool limited = IsLineLimited();
    if (limited || totalWidth > m_maxWidth) {
        const std::wstring width = totalWidth <= m_maxWidth ? L"-1" : std::to_wstring(m_maxWidth);
        const std::wstring height = limited ? std::to_wstring(totalHeight) : L"-1";
        tip->SetAttribute(L"size", width + L"," + height, FALSE);
        tip->SetAttribute(L"viewSize", L"-2,-1", FALSE);
    }
    // When no line made a window (no lines, or all empty), the area still holds one line of
    // kBlankLineLength spaces.
    if (!tip->GetFirstChild()) {
        if (SWindow* blank = tip->CreateChildrenFromXml(lineXml)) {
            blank->SetWindowText(std::wstring(kBlankLineLength, L' '));
        }
    }
    // Captions are set after the lines; an empty one hides its button through SetButtonText.
    SetButtonText(L"btn_ok", m_okText);
    SetButtonText(L"btn_no", m_noText);
}

void SDlgTipChina::SetButtonText(const wchar_t* name, const std::wstring& text) {
    SWindow* button = FindChildByName(name);
    if (!button) return;
    button->SetWindowText(text);
    button->SetToolTipText(text);
    FitButtonToText(button, text);
    button->SetVisible(text.empty() ? FALSE : TRUE, TRUE);
}

// Lays the window out first so GetWindowRect gives its content size. If that is narrower than 320
// units scaled plus the root's padding, the content and line areas take the width and the window
// is resized to the minimum, keeping its top-left corner and height.
void SDlgTipChina::FitWidth() {
    GetRoot()->RequestRelayout();
    UpdateLayout();
    const int scale = GetScale();
    const CRect padding = GetRoot()->GetStyle().GetPadding(scale);
    const int minWidth =
        ShareCode::ScalePercent(m_minContentWidth, scale) + padding.left + padding.right;
    const CRect rect = GetWindowRect();
    if (rect.Width() >= minWidth) return;
    if (SWindow* content = FindChildByName(L"wnd_content")) {
        content->SetAttribute(L"width", L"-2", FALSE);
    }
    if (SWindow* tip = FindChildByName(L"wnd_tip")) tip->SetAttribute(L"width", L"-2", FALSE);
    MoveWindow(rect.left, rect.top, minWidth, rect.Height(), TRUE);
}

void SDlgTipChina::FixWindowSize() {
    // In pixels: a unit-less number would be scaled again by a later layout.
    const CRect rect = GetWindowRect();
    GetHostAttr().SetAttribute(L"width", Pixels(rect.Width()), FALSE);
    GetHostAttr().SetAttribute(L"height", Pixels(rect.Height()), FALSE);
    if (SWindow* background = FindChildByName(L"wnd_bkgnd")) {
        background->SetAttribute(L"size", L"-2,-2", FALSE);
    }
}

void SDlgTipChina::PlaceWindow() {
    CenterWindow(GetOwner());
    // A topmost dialog is brought to the foreground and raised to the topmost band without moving
    // or resizing it.
    if (m_topMost) {
        SetForegroundWindow();
        SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void SDlgTipChina::OnOk() {
    // With no callback the button always ends the dialog; a callback returning false leaves it
    // open and returns nothing.
    if (m_okCallback && !m_okCallback()) return;
    EndDialog(IDOK);
}

void SDlgTipChina::OnNo() {
    if (m_noCallback && !m_noCallback()) return;
    EndDialog(IDCANCEL);
}

}  // namespace kit
