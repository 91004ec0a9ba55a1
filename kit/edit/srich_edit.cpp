/*
 * Implements the kit's edit control on top of SEditBuffer: the buffer keeps text, selection and
 * undo, while this code filters user input, lays text out in lines, paints, scrolls, blinks the
 * caret and turns keys, mouse, input-method and edit messages into buffer calls. Each change ends
 * in TextChanged, which marks the layout stale, mirrors the text into the window text, scrolls the
 * caret into view, restarts the blink and fires EN_CHANGE. The layout lives in m_lines and
 * EnsureLayout rebuilds it only when m_layoutValid is cleared or the wrap width, font or (while
 * composing) caret changes; every position query calls it first. A composition string is spliced
 * in at the caret for display only, and ToShown and FromShown convert between buffer and shown
 * indexes.
 */
#include "kit/edit/srich_edit.h"

#include <algorithm>
#include <string_view>

#include "kit/ctrl/plain_look.h"
#include "kit/gfx/gfx_res.h"
#include "kit/gfx/text_layout.h"
#include "kit/host/host_backend.h"
#include "kit/host/shost_wnd.h"
#include "kit/svc/clipboard.h"

namespace kit {

namespace {

// OnTimer tells the two timers apart by these ids, so blinking and drag scrolling run
// independently.
constexpr UINT kCaretTimer = 0x4544;  // "ED"
constexpr UINT kBlinkMs = 530;        // the usual desktop blink
constexpr UINT kDragScrollTimer = 0x4545;
// While the pointer is held outside the text, DragTo runs again every 50 ms so the selection keeps
// extending.
constexpr UINT kDragScrollMs = 50;

// The default look, for an edit whose layout gives it none.
constexpr COLORREF kFill = plain::kWhite;
constexpr COLORREF kFillDisabled = plain::kDisabledFill;
constexpr COLORREF kBorder = RGBOPAQUE(0xC8, 0xC8, 0xC8);
constexpr COLORREF kBorderHover = RGBOPAQUE(0x9A, 0x9A, 0x9A);
constexpr COLORREF kBorderFocus = plain::kAccent;
constexpr COLORREF kBorderDisabled = RGBOPAQUE(0xDD, 0xDD, 0xDD);
constexpr COLORREF kTextDisabled = plain::kDisabledText;
constexpr COLORREF kHighlight = RGBOPAQUE(0x33, 0x8F, 0xFF);
constexpr COLORREF kHighlightText = RGBOPAQUE(0xFF, 0xFF, 0xFF);

// Reads live key state from the host backend; with no backend every key reads as up, so Ctrl and
// Shift shortcuts act as plain keys.
bool KeyDown(UINT vk) {
    IHostBackend* backend = GetHostBackend();
    return backend && backend->IsKeyDown(vk);
}

// Number mode keeps digits, '.' and '-' in any order and count, so "1-.-" passes the filter.
bool IsNumberChar(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
}

// "\r\n" and "\r" become "\n".
std::wstring NormalizeBreaks(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out.push_back(L'\n');
            // Skipping the '\n' of a pair keeps "\r\n" one break: "a\r\r\nb" becomes "a\n\nb".
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Converts a size at 100 to the given scale in hundredths, rounding half up and never below 1:
// Scaled(1, 150) = 200 / 100 = 2, Scaled(4, 125) = 550 / 100 = 5.
int Scaled(int dp, int scale) {
    return std::max(1, (dp * scale + 50) / 100);
}

}  // namespace

// Registers the notification event before any Notify can fire it.
SRichEdit::SRichEdit() {
    AddEvent(EventRENotify::EventID, EventRENotify::EventName());
    // A click gives an edit the keyboard.
    SetAttribute(L"focusable", L"1", TRUE);
}

SRichEdit::~SRichEdit() = default;

// --- attributes ---

HRESULT SRichEdit::OnAttrMultiLines(const std::wstring& value, BOOL loading) {
    // Turning multi-line on normalizes the existing text so the buffer holds only '\n' breaks,
    // which layout splits on; that resets caret and history. Turning it off keeps the breaks,
    // which ShownText then draws as blanks.
    m_multiLines = attr::ParseBool(value);
    // The style's text flags follow, for whoever measures the text by them.
    GetStyle().SetAttribute(L"multiLines", value, loading);
    if (m_multiLines) {
        std::wstring normalized = NormalizeBreaks(m_buffer.Text());
        if (normalized != m_buffer.Text()) {
            m_buffer.Reset(std::move(normalized));
            SWindow::SetWindowText(m_buffer.Text());
        }
    }
    InvalidateLayout();
    return S_OK;
}

HRESULT SRichEdit::OnAttrReadOnly(const std::wstring& value, BOOL) {
    SetReadOnly(attr::ParseBool(value));
    return S_OK;
}

// A value that does not parse as an integer is refused with E_INVALIDARG and the limit stays as it
// was.
HRESULT SRichEdit::OnAttrMaxBuf(const std::wstring& value, BOOL) {
    const auto limit = attr::ParseInt(value);
    if (!limit) return E_INVALIDARG;
    SetLimitText(*limit);
    return S_FALSE;
}

HRESULT SRichEdit::OnAttrWordWrap(const std::wstring& value, BOOL) {
    m_wordWrap = attr::ParseBool(value);
    InvalidateLayout();
    return S_OK;
}

// OnAttrText resolves the value into the window text; the buffer takes that resolved text, drops
// any composition and scrolls back to the start. EN_CHANGE fires only when the attribute is set
// after loading.
HRESULT SRichEdit::OnAttrEditText(const std::wstring& value, BOOL loading) {
    // Resolved and translated as any window text.
    const HRESULT hr = OnAttrText(value, loading);
    const std::wstring text = GetWindowText();
    m_preedit.clear();
    m_buffer.Reset(m_multiLines ? NormalizeBreaks(text) : text);
    m_scrollX = m_scrollY = 0;
    InvalidateLayout();
    if (!loading) Notify(EN_CHANGE);
    return hr;
}

// --- text ---

void SRichEdit::SetWindowText(const std::wstring& text) {
    // Text set by code replaces everything; Reset clears the undo history, so the user cannot undo
    // past it.
    m_preedit.clear();
    m_buffer.Reset(m_multiLines ? NormalizeBreaks(text) : text);
    m_scrollX = m_scrollY = 0;
    TextChanged();
}

// Shared tail of every text change; resetting m_preferredX forgets the column that Up and Down
// remember.
void SRichEdit::TextChanged() {
    InvalidateLayout();
    m_preferredX = -1;
    // GetWindowText answers the edit's text.
    SWindow::SetWindowText(m_buffer.Text());
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
    Notify(EN_CHANGE);
}

void SRichEdit::Notify(WORD code) {
    // Turning m_notifyChange off silences only EN_CHANGE; focus notifications still fire.
    if (code == EN_CHANGE && !m_notifyChange) return;
    EventRENotify evt(this);
    evt.iNotify = code;
    FireEvent(evt);
}

void SRichEdit::SetReadOnly(BOOL readOnly) {
    m_readOnly = readOnly != FALSE;
    Invalidate();
}

void SRichEdit::SetParaAlign(ParaAlign align) {
    m_align = align;
    Invalidate();
}

COLORREF SRichEdit::SetDefaultTextColor(COLORREF color) {
    const COLORREF old = m_textColor;
    m_textColor = color;
    Invalidate();
    return old;
}

// --- selection ---

void SRichEdit::GetSel(LONG& start, LONG& end) const {
    start = m_buffer.SelStart();
    end = m_buffer.SelEnd();
}

// Start -1 collapses the selection at the caret, (0, -1) selects everything, and any other
// negative end means the text's end, with both ends clamped: SetSel(3, -1) on 10 characters
// selects [3, 10).
void SRichEdit::SetSel(LONG start, LONG end, BOOL noScroll) {
    const int length = m_buffer.Length();
    if (start == -1) {
        // No selection; the caret stays where it is.
        m_buffer.SetCaret(m_buffer.Caret(), false);
    } else if (start == 0 && end == -1) {
        m_buffer.Select(0, length);
    } else {
        if (end < 0) end = length;
        m_buffer.Select(std::clamp<int>(start, 0, length), std::clamp<int>(end, 0, length));
    }
    m_preferredX = -1;
    if (!noScroll) EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
}

// Insertion by code: no read-only, filter or length-limit check, unlike ReplaceSelByUser. Without
// canUndo the whole history is cleared, not only this step.
void SRichEdit::ReplaceSel(const std::wstring& text, BOOL canUndo) {
    m_buffer.ReplaceSelection(m_multiLines ? NormalizeBreaks(text) : text);
    if (!canUndo) m_buffer.ClearHistory();
    TextChanged();
}

bool SRichEdit::ReplaceSelByUser(std::wstring text, bool typing) {
    if (m_readOnly) return false;
    if (m_multiLines) {
        text = NormalizeBreaks(text);
    } else {
        // One line: what follows the first line break is not taken.
        const size_t brk = text.find_first_of(L"\r\n");
        if (brk != std::wstring::npos) text.resize(brk);
    }
    // In number mode only IsNumberChar survives, so tabs and breaks go too; otherwise control
    // characters other than tab and '\n' are removed, along with 0x7F.
    std::erase_if(text, [this](wchar_t c) {
        if (m_number) return !IsNumberChar(c);
        return (c < 0x20 && c != L'\t' && c != L'\n') || c == 0x7F;
    });
    // The selection counts as freed room: limit 10, 8 characters with 3 selected gives kept 5 and
    // room 5, so a 7-character paste is cut to 5. A limit of 0 or less means no limit.
    if (m_maxBuf > 0) {
        const int kept = m_buffer.Length() - (m_buffer.SelEnd() - m_buffer.SelStart());
        const int room = std::max(0, m_maxBuf - kept);
        if (static_cast<int>(text.size()) > room) text.resize(static_cast<size_t>(room));
    }
    // If filtering leaves nothing, buffer, selection and history stay untouched and no EN_CHANGE
    // fires.
    if (text.empty()) return false;
    m_buffer.ReplaceSelection(text, typing);
    TextChanged();
    return true;
}

// An empty range returns early; otherwise Delete orders and clamps the ends and records one undo
// step.
bool SRichEdit::DeleteByUser(int from, int to) {
    if (m_readOnly || from == to) return false;
    m_buffer.Delete(from, to);
    TextChanged();
    return true;
}

// Copies buffer text, not ShownText, so control characters drawn as blanks reach the clipboard as
// they are; Copy works in read-only mode too.
void SRichEdit::Copy() {
    if (m_buffer.HasSelection()) GetClipboard().SetText(m_buffer.SelectedText());
}

// Read-only makes Cut do nothing at all, not even the copy.
void SRichEdit::Cut() {
    if (m_readOnly || !m_buffer.HasSelection()) return;
    Copy();
    DeleteByUser(m_buffer.SelStart(), m_buffer.SelEnd());
}

// typing is false, so a paste is always an undo step of its own and ends any typing run.
void SRichEdit::Paste() {
    ReplaceSelByUser(GetClipboard().GetText(), false);
}

void SRichEdit::Clear() {
    if (m_buffer.HasSelection()) DeleteByUser(m_buffer.SelStart(), m_buffer.SelEnd());
}

// Read-only blocks Undo and Redo as well; a successful one runs TextChanged and so fires
// EN_CHANGE.
BOOL SRichEdit::Undo() {
    if (m_readOnly || !m_buffer.Undo()) return FALSE;
    TextChanged();
    return TRUE;
}

BOOL SRichEdit::Redo() {
    if (m_readOnly || !m_buffer.Redo()) return FALSE;
    TextChanged();
    return TRUE;
}

// --- layout ---

std::wstring SRichEdit::ShownText() const {
    std::wstring shown = m_buffer.Text();
    std::wstring preedit = m_preedit;
    // Control characters take a blank's place (a one-line edit shows its
    // line breaks that way).
    for (std::wstring* part : {&shown, &preedit}) {
        for (wchar_t& c : *part) {
            if ((c < 0x20 && !(m_multiLines && c == L'\n')) || c == 0x7F) c = L' ';
        }
    }
    // The composition goes in at the buffer caret after the substitution, so indexes up to the
    // caret stay the same and later ones shift by its length.
    if (!preedit.empty()) shown.insert(static_cast<size_t>(m_buffer.Caret()), preedit);
    return shown;
}

// Caret 3 with a composition of 2 characters: buffer index 3 stays 3 and buffer index 5 is shown
// at 7.
int SRichEdit::ToShown(int index) const {
    return index <= m_buffer.Caret() ? index : index + static_cast<int>(m_preedit.size());
}

// Inverse of ToShown; shown indexes inside the composition fall onto the caret. Caret 3,
// composition of 2: shown 4 gives 3, shown 5 gives 3, shown 7 gives 5.
int SRichEdit::FromShown(int index) const {
    const int caret = m_buffer.Caret();
    const int length = static_cast<int>(m_preedit.size());
    if (index <= caret) return index;
    return index >= caret + length ? index - length : caret;
}

int SRichEdit::CaretWidth() const {
    return Scaled(1, GetScale());
}

// The default padding applies only when the style gives none and the control draws its own frame
// (no own look and not read-only), the same condition under which OnPaint draws the default
// border.
CRect SRichEdit::TextPadding() const {
    CRect padding = GetStyle().GetPadding(GetScale());
    if (padding.IsRectNull() && !HasOwnLook() && !m_readOnly) {
        // Room between the default frame and the text.
        const int h = Scaled(4, GetScale());
        const int v = Scaled(2, GetScale());
        padding = CRect(h, v, h, v);
    }
    return padding;
}

// Padding larger than the client area gives an empty rectangle, never an inverted one.
CRect SRichEdit::GetTextRect() const {
    CRect rect = GetClientRect();
    rect.DeflateRect(TextPadding());
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
    return rect;
}

// Splits the shown text at '\n' (multi-line only), then wraps each piece to room; room -1 means no
// wrapping. The caret width is kept out of room so a caret at a line's end stays inside the area.
void SRichEdit::EnsureLayout() {
    const CRect area = GetTextRect();
    const int room = (m_multiLines && m_wordWrap)
                         ? std::max(1, static_cast<int>(area.Width()) - CaretWidth())
                         : -1;
    SAutoRefPtr<IFont> font = GetStyleFont();
    // A composition sits at the caret: where the caret is matters then.
    const int caretKey = m_preedit.empty() ? -1 : m_buffer.Caret();
    if (m_layoutValid && room == m_layoutRoom && font == m_layoutFont &&
        caretKey == m_layoutCaret) {
        return;
    }
    m_layoutValid = true;
    m_layoutRoom = room;
    m_layoutFont = font;
    m_layoutCaret = caretKey;
    m_lines.clear();
    m_contentWidth = 0;

    const std::wstring shown = ShownText();
    IRenderTarget* rt = GetMeasureTarget();
    SAutoRefPtr<IFont> old;
    if (rt) old = rt->SelectFont(font);
    // Each call measures a whole substring from the line start, so the offsets addLine stores are
    // prefix widths, not sums of single-character widths.
    auto measure = [&](int from, int count) -> int {
        if (!rt || count <= 0) return 0;
        return rt
            ->MeasureText(std::wstring_view(shown).substr(static_cast<size_t>(from),
                                                          static_cast<size_t>(count)))
            .cx;
    };
    // Line height is the measured height of "A"; with no measuring target a scaled 18 serves.
    m_lineHeight = rt ? std::max<int>(1, rt->MeasureText(L"A").cy) : Scaled(18, GetScale());

    auto addLine = [&](int start, int end) {
        Line line;
        line.start = start;
        line.length = end - start;
        // x holds length + 1 offsets, x[0] = 0 and x[length] = width, so a column runs from 0 to
        // length; that is why callers clamp columns to line.length.
        line.x.resize(static_cast<size_t>(line.length) + 1, 0);
        for (int i = 1; i <= line.length; ++i) line.x[static_cast<size_t>(i)] = measure(start, i);
        line.width = line.x.back();
        m_contentWidth = std::max(m_contentWidth, line.width);
        m_lines.push_back(std::move(line));
    };
    // Where a line that is too long may break: after a blank, or next to an
    // ideograph; in the middle of a word only when nothing else is left.
    auto wrap = [&](int start, int end) {
        int s = start;
        do {
            int e = s;
            while (e < end && measure(s, e + 1 - s) <= room) ++e;
            if (e >= end) {
                addLine(s, end);
                break;
            }
            int brk = -1;
            // When the overflowing character is a blank, the break falls after it and any spaces
            // that follow, so those spaces stay on this line even past room.
            if (KindOf(shown[static_cast<size_t>(e)]) == CharKind::Blank) {
                // Blanks at the break stay at the end of the line.
                brk = e + 1;
                while (brk < end && shown[static_cast<size_t>(brk)] == L' ') ++brk;
            } else {
                // Otherwise looks back for the last place after a blank or beside an ideograph.
                for (int j = e; j > s; --j) {
                    const wchar_t before = shown[static_cast<size_t>(j - 1)];
                    const wchar_t at = shown[static_cast<size_t>(j)];
                    if (KindOf(before) == CharKind::Blank || IsIdeographic(before) ||
                        IsIdeographic(at)) {
                        brk = j;
                        break;
                    }
                }
            }
            // With no such place, the line is cut at e, and at least one character is taken so a
            // character wider than room still moves on: if nothing fits, e = s and brk = s + 1.
            if (brk <= s) brk = std::max(e, s + 1);
            addLine(s, brk);
            s = brk;
        } while (s < end);
    };

    const int total = static_cast<int>(shown.size());
    int start = 0;
    while (true) {
        int end = total;
        if (m_multiLines) {
            const size_t brk = shown.find(L'\n', static_cast<size_t>(start));
            if (brk != std::wstring::npos) end = static_cast<int>(brk);
        }
        // Empty pieces and unwrapped text go in as one line; an empty text still yields one line,
        // so m_lines is never empty, which every m_lines[li] lookup relies on.
        if (room < 0 || start == end) {
            addLine(start, end);
        } else {
            wrap(start, end);
        }
        if (end >= total) break;
        // Skips the '\n': it belongs to no line, so a line's start + length is the break's index.
        start = end + 1;
    }
    if (rt) rt->SelectFont(old);
}

// Takes the last line whose start is not past the index. A wrapped line's end equals the next
// line's start, so that position belongs to the next line; a position on a '\n' belongs to the
// line before it.
int SRichEdit::LineOf(int shownIndex) {
    EnsureLayout();
    int found = 0;
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        if (m_lines[static_cast<size_t>(i)].start <= shownIndex) found = i;
    }
    return found;
}

int SRichEdit::LineLeft(const Line& line) const {
    const int usable = std::max(0, static_cast<int>(GetTextRect().Width()) - CaretWidth());
    const int box = std::max(usable, m_contentWidth);
    switch (m_align) {
        case ParaAlign::Center:
            return (box - line.width) / 2;
        case ParaAlign::Right:
            return box - line.width;
        case ParaAlign::Left:
        default:
            return 0;
    }
}

int SRichEdit::LineTop(int line) const {
    return line * m_lineHeight;
}

// Scroll offsets shift the origin; a one-line edit ignores m_scrollY and centres its line
// vertically.
CPoint SRichEdit::ContentOrigin() const {
    const CRect area = GetTextRect();
    int top = area.top - m_scrollY;
    if (!m_multiLines) {
        // One line sits in the middle.
        top = area.top + (static_cast<int>(area.Height()) - m_lineHeight) / 2;
    }
    return CPoint(area.left - m_scrollX, top);
}

void SRichEdit::ClampScroll() {
    EnsureLayout();
    const CRect area = GetTextRect();
    const int usable = std::max(0, static_cast<int>(area.Width()) - CaretWidth());
    // Horizontal scroll stays in [0, content width - usable], vertical in [0, content height -
    // area height], and is always 0 for one line.
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, m_contentWidth - usable));
    const int height = static_cast<int>(m_lines.size()) * m_lineHeight;
    m_scrollY = m_multiLines ? std::clamp(m_scrollY, 0, std::max(0, height - area.Height())) : 0;
}

void SRichEdit::EnsureCaretVisible() {
    // The short form shows no caret; the focus brings the caret into view.
    // Laying out a long path only to scroll it would cost more than all the
    // rows that show one.
    if (ShowsShortPath()) return;
    EnsureLayout();
    const CRect area = GetTextRect();
    const int usable = std::max(0, static_cast<int>(area.Width()) - CaretWidth());
    int shown = ToShown(m_buffer.Caret());
    // While composing, the caret is the composition's own cursor, counted from where the
    // composition begins.
    if (!m_preedit.empty()) shown += m_preeditCursor;
    const int li = LineOf(shown);
    const Line& line = m_lines[static_cast<size_t>(li)];
    const int col = std::clamp(shown - line.start, 0, line.length);
    const int x = LineLeft(line) + line.x[static_cast<size_t>(col)];
    // Scrolls with a quarter of the usable width as margin: usable 200, scroll 0, caret x 250
    // gives scroll 250 - 200 + 50 = 100, putting the caret at 150.
    if (x < m_scrollX) {
        m_scrollX = x - usable / 4;
    } else if (x > m_scrollX + usable) {
        m_scrollX = x - usable + usable / 4;
    }
    if (m_multiLines) {
        const int top = LineTop(li);
        if (top < m_scrollY) {
            m_scrollY = top;
        } else if (top + m_lineHeight > m_scrollY + area.Height()) {
            m_scrollY = top + m_lineHeight - area.Height();
        }
    }
    ClampScroll();
}

int SRichEdit::ShownIndexAt(CPoint pt) {
    EnsureLayout();
    const CPoint origin = ContentOrigin();
    int li = 0;
    if (m_multiLines && pt.y > origin.y) {
        li = std::min<int>((pt.y - origin.y) / m_lineHeight, static_cast<int>(m_lines.size()) - 1);
    }
    const Line& line = m_lines[static_cast<size_t>(li)];
    const int x = pt.x - origin.x - LineLeft(line);
    for (int col = 0; col < line.length; ++col) {
        const int mid =
            (line.x[static_cast<size_t>(col)] + line.x[static_cast<size_t>(col) + 1]) / 2;
        if (x < mid) return line.start + col;
    }
    return line.start + line.length;
}

// A point inside the composition maps to the caret.
int SRichEdit::CharFromPos(CPoint pt) {
    return FromShown(ShownIndexAt(pt));
}

CPoint SRichEdit::PosFromChar(int index) {
    EnsureLayout();
    const int shown = ToShown(std::clamp(index, 0, m_buffer.Length()));
    const int li = LineOf(shown);
    const Line& line = m_lines[static_cast<size_t>(li)];
    const int col = std::clamp(shown - line.start, 0, line.length);
    const CPoint origin = ContentOrigin();
    return CPoint(origin.x + LineLeft(line) + line.x[static_cast<size_t>(col)],
                  origin.y + LineTop(li));
}

// Locates the caret the same way as EnsureCaretVisible, including the composition cursor; the
// rectangle is one caret width wide and one line high.
CRect SRichEdit::GetCaretRect() {
    EnsureLayout();
    int shown = ToShown(m_buffer.Caret());
    if (!m_preedit.empty()) shown += m_preeditCursor;
    const int li = LineOf(shown);
    const Line& line = m_lines[static_cast<size_t>(li)];
    const int col = std::clamp(shown - line.start, 0, line.length);
    const CPoint origin = ContentOrigin();
    const int x = origin.x + LineLeft(line) + line.x[static_cast<size_t>(col)];
    const int y = origin.y + LineTop(li);
    return CRect(x, y, x + CaretWidth(), y + m_lineHeight);
}

// Measures unwrapped pieces on its own, apart from m_lines; widthHint caps the width but nothing
// is rewrapped, so the height counts only '\n' breaks.
CSize SRichEdit::GetDesiredSize(int widthHint, int) {
    const CRect margin = GetStyle().GetMargin(GetScale());
    const CRect padding = TextPadding();
    const int extraW = margin.left + margin.right + padding.left + padding.right;
    const int extraH = margin.top + margin.bottom + padding.top + padding.bottom;
    int width = 0;
    int lines = 1;
    int lineHeight = Scaled(18, GetScale());
    if (IRenderTarget* rt = GetMeasureTarget()) {
        SAutoRefPtr<IFont> old = rt->SelectFont(GetStyleFont());
        lineHeight = std::max<int>(1, rt->MeasureText(L"A").cy);
        const std::wstring shown = ShownText();
        size_t start = 0;
        lines = 0;
        while (true) {
            const size_t end = m_multiLines ? shown.find(L'\n', start) : std::wstring::npos;
            const std::wstring_view part = std::wstring_view(shown).substr(
                start, end == std::wstring::npos ? std::wstring::npos : end - start);
            width = std::max<int>(width, rt->MeasureText(part).cx);
            ++lines;
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        rt->SelectFont(old);
    }
    // Room for a caret after the widest line, the same width EnsureLayout keeps out of its wrap
    // room.
    width += CaretWidth();
    if (widthHint >= 0) width = std::min(width, std::max(0, widthHint - extraW));
    return CSize(width + extraW, lines * lineHeight + extraH);
}

// --- caret ---

void SRichEdit::RestartCaretBlink() {
    // Shows the caret at once and re-arms the timer, so the caret is visible right after each edit
    // or move; without the focus it is just hidden.
    if (!IsFocused()) {
        m_caretOn = false;
        return;
    }
    m_caretOn = true;
    SetTimer(kCaretTimer, kBlinkMs);
}

void SRichEdit::StopCaret() {
    KillTimer(kCaretTimer);
    m_caretOn = false;
}

void SRichEdit::OnTimer(UINT_PTR id) {
    // Drag scrolling stops itself once no drag is in progress, for example after the button came
    // up outside the control.
    if (id == kDragScrollTimer) {
        // The pointer held beyond the text while selecting: the selection
        // (and the text with it) moves on.
        if (m_dragging) {
            DragTo(m_dragPoint);
        } else {
            KillTimer(kDragScrollTimer);
        }
        return;
    }
    // Other timers are left unhandled for the base class.
    if (id != kCaretTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    if (!IsFocused()) {
        StopCaret();
    } else {
        m_caretOn = !m_caretOn;
    }
    // Only the caret's rectangle is repainted on each blink.
    InvalidateRect(GetCaretRect());
}

void SRichEdit::MoveCaret(int index, bool extend) {
    m_buffer.SetCaret(index, extend);
    m_preferredX = -1;
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
}

// m_preferredX holds the x of the first vertical move, so moving through a short line on to a long
// one comes back to that x; keepX carries it past SetCaret and the scroll.
void SRichEdit::MoveVertically(int lines, bool extend) {
    EnsureLayout();
    const int shown = ToShown(m_buffer.Caret());
    const int li = LineOf(shown);
    const Line& from = m_lines[static_cast<size_t>(li)];
    if (m_preferredX < 0) {
        m_preferredX = LineLeft(from) +
                       from.x[static_cast<size_t>(std::clamp(shown - from.start, 0, from.length))];
    }
    const int target = std::clamp(li + lines, 0, static_cast<int>(m_lines.size()) - 1);
    const Line& to = m_lines[static_cast<size_t>(target)];
    // Past every midpoint of the target line the caret goes to its end.
    int col = to.length;
    const int x = m_preferredX - LineLeft(to);
    for (int c = 0; c < to.length; ++c) {
        if (x < (to.x[static_cast<size_t>(c)] + to.x[static_cast<size_t>(c) + 1]) / 2) {
            col = c;
            break;
        }
    }
    const int keepX = m_preferredX;
    m_buffer.SetCaret(FromShown(to.start + col), extend);
    EnsureCaretVisible();
    m_preferredX = keepX;
    RestartCaretBlink();
    Invalidate();
}

// --- keyboard ---

LRESULT SRichEdit::OnGetDlgCode(UINT, WPARAM wParam, LPARAM) {
    UINT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
    // Enter belongs to a multi-line edit that takes it (not to the host's
    // default button).
    if (wParam == VK_RETURN && m_multiLines && m_wantReturn && !m_readOnly) {
        code |= DLGC_WANTALLKEYS;
    }
    return code;
}

void SRichEdit::OnKeyDown(UINT key, UINT, UINT) {
    // Any key with Alt held is left unhandled.
    if (KeyDown(VK_MENU)) {
        SetMsgHandled(FALSE);
        return;
    }
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool shift = KeyDown(VK_SHIFT);
    const int caret = m_buffer.Caret();
    const bool selected = m_buffer.HasSelection();
    switch (key) {
        case VK_LEFT:
            if (ctrl) {
                MoveCaret(m_buffer.PrevWordStart(caret), shift);
            } else if (selected && !shift) {
                MoveCaret(m_buffer.SelStart(), false);
            } else {
                // MoveCaret clamps, so Left at 0 stays at 0.
                MoveCaret(caret - 1, shift);
            }
            break;
        case VK_RIGHT:
            if (ctrl) {
                MoveCaret(m_buffer.NextWordStart(caret), shift);
            } else if (selected && !shift) {
                MoveCaret(m_buffer.SelEnd(), false);
            } else {
                MoveCaret(caret + 1, shift);
            }
            break;
        case VK_UP:
        case VK_DOWN:
            if (!m_multiLines) {
                SetMsgHandled(FALSE);
                return;
            }
            MoveVertically(key == VK_UP ? -1 : 1, shift);
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            if (!m_multiLines) {
                SetMsgHandled(FALSE);
                return;
            }
            EnsureLayout();
            // A page is the number of whole lines that fit the text area, at least 1.
            const int page = std::max(1, static_cast<int>(GetTextRect().Height()) / m_lineHeight);
            MoveVertically(key == VK_PRIOR ? -page : page, shift);
            break;
        }
        case VK_HOME:
        case VK_END: {
            // Ctrl or a one-line edit goes to the text's ends; otherwise to the ends of the
            // current layout line, so End on a wrapped paragraph stops at the wrap point.
            if (ctrl || !m_multiLines) {
                MoveCaret(key == VK_HOME ? 0 : m_buffer.Length(), shift);
                break;
            }
            const Line& line = m_lines[static_cast<size_t>(LineOf(ToShown(caret)))];
            MoveCaret(FromShown(key == VK_HOME ? line.start : line.start + line.length), shift);
            break;
        }
        case VK_BACK:
            if (selected) {
                DeleteByUser(m_buffer.SelStart(), m_buffer.SelEnd());
            } else if (caret > 0) {
                // Ctrl+Backspace deletes back to PrevWordStart, as one undo step.
                DeleteByUser(ctrl ? m_buffer.PrevWordStart(caret) : caret - 1, caret);
            }
            break;
        case VK_DELETE:
            // Shift+Delete cuts; Ctrl+Insert copies and Shift+Insert pastes below.
            if (shift && !ctrl) {
                Cut();
            } else if (selected) {
                DeleteByUser(m_buffer.SelStart(), m_buffer.SelEnd());
            } else if (caret < m_buffer.Length()) {
                DeleteByUser(caret, ctrl ? m_buffer.NextWordStart(caret) : caret + 1);
            }
            break;
        case VK_INSERT:
            if (ctrl && !shift) {
                Copy();
            } else if (shift && !ctrl) {
                Paste();
            } else {
                SetMsgHandled(FALSE);
            }
            break;
        case VK_RETURN:
            if (m_multiLines && m_wantReturn && !m_readOnly) {
                // Enter inserts '\n' as an undo step of its own; in other cases the key is left to
                // the host.
                ReplaceSelByUser(L"\n", false);
            } else {
                SetMsgHandled(FALSE);
            }
            break;
        default:
            if (!ctrl) {
                SetMsgHandled(FALSE);
                return;
            }
            switch (key) {
                case 'A':
                    SelectAll();
                    break;
                case 'C':
                    Copy();
                    break;
                case 'X':
                    Cut();
                    break;
                case 'V':
                    Paste();
                    break;
                case 'Z':
                    // Ctrl+Shift+Z and Ctrl+Y both redo.
                    if (shift) {
                        Redo();
                    } else {
                        Undo();
                    }
                    break;
                case 'Y':
                    Redo();
                    break;
                default:
                    SetMsgHandled(FALSE);
                    break;
            }
            break;
    }
}

void SRichEdit::OnChar(UINT ch, UINT, UINT) {
    // Control characters (Backspace, Enter, Tab, Ctrl+letter) are keys, not
    // text.
    if (ch < 0x20 || ch == 0x7F) return;
    // typing is true so consecutive characters join one undo step.
    ReplaceSelByUser(std::wstring(1, static_cast<wchar_t>(ch)), true);
}

// --- input methods ---

LRESULT SRichEdit::OnImeChar(UINT, WPARAM wParam, LPARAM lParam) {
    // The character comes through OnChar, so it meets the same filters and undo joining as typed
    // text.
    OnChar(static_cast<UINT>(wParam), 1, static_cast<UINT>(lParam >> 16));
    return 0;
}

// The composition itself is display only: the start message deletes the selection so composed text
// takes its place, and any other message ends the composition and drops the shown text. Committed
// text reaches the buffer through OnImeChar and OnChar.
LRESULT SRichEdit::OnImeComposition(UINT msg, WPARAM, LPARAM) {
    if (m_readOnly) {
        SetMsgHandled(FALSE);
        return 0;
    }
    if (msg == WM_IME_STARTCOMPOSITION) {
        m_composing = true;
        // What is composed takes the selection's place.
        if (m_buffer.HasSelection()) DeleteByUser(m_buffer.SelStart(), m_buffer.SelEnd());
        return 0;
    }
    m_composing = false;
    if (!m_preedit.empty()) {
        m_preedit.clear();
        InvalidateLayout();
        EnsureCaretVisible();
        Invalidate();
    }
    return 0;
}

LRESULT SRichEdit::OnImeRequest(UINT, WPARAM wParam, LPARAM lParam) {
    // Only the two kit requests with a non-null structure are answered; read-only leaves them
    // unhandled.
    if (m_readOnly || !lParam || (wParam != IMR_KIT_TEXTINPUT && wParam != IMR_KIT_PREEDIT)) {
        SetMsgHandled(FALSE);
        return 0;
    }
    if (wParam == IMR_KIT_TEXTINPUT) {
        auto* input = reinterpret_cast<SImeTextInput*>(lParam);
        input->caret = GetCaretRect();
        const std::wstring& text = m_buffer.Text();
        const int caret = m_buffer.Caret();
        size_t start = 0;
        size_t end = text.size();
        if (m_multiLines) {
            // For "ab\ncd" with the caret at 4: rfind from 3 finds the break at 2 so start is 3,
            // find from 4 fails so end is 5; surrounding is "cd" and cursor 1.
            const size_t before =
                caret > 0 ? text.rfind(L'\n', static_cast<size_t>(caret - 1)) : std::wstring::npos;
            start = before == std::wstring::npos ? 0 : before + 1;
            end = std::min(text.find(L'\n', static_cast<size_t>(caret)), text.size());
        }
        input->surrounding = text.substr(start, end - start);
        input->cursor = caret - static_cast<int>(start);
        // The anchor is clamped into the line because a selection can span lines.
        input->anchor = std::clamp(m_buffer.Anchor() - static_cast<int>(start), 0,
                                   static_cast<int>(end - start));
        return TRUE;
    }
    const auto* preedit = reinterpret_cast<const SImePreedit*>(lParam);
    // A non-empty composition that arrives without a start message runs the start path first,
    // deleting the selection.
    if (!preedit->text.empty() && !m_composing) {
        OnImeComposition(WM_IME_STARTCOMPOSITION, 0, 0);
    }
    m_preedit = preedit->text;
    const int length = static_cast<int>(m_preedit.size());
    // A negative cursor means the composition's end; larger ones are clamped to its length.
    m_preeditCursor = preedit->cursor < 0 ? length : std::min(preedit->cursor, length);
    InvalidateLayout();
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
    return TRUE;
}

// --- edit messages ---

LRESULT SRichEdit::OnEditMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case EM_GETSEL: {
            const auto start = static_cast<DWORD>(m_buffer.SelStart());
            const auto end = static_cast<DWORD>(m_buffer.SelEnd());
            // The full positions are written through the pointers whenever they are given, before
            // the 16-bit check below.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
            // Positions beyond 16 bits do not fit the packed answer.
            if (start > 0xFFFF || end > 0xFFFF) return -1;
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
        }
        case EM_SETSEL:
            SetSel(static_cast<LONG>(static_cast<INT_PTR>(wParam)),
                   static_cast<LONG>(static_cast<INT_PTR>(lParam)));
            return 0;
        case EM_EXGETSEL:
            if (auto* range = reinterpret_cast<CHARRANGE*>(lParam)) {
                range->cpMin = m_buffer.SelStart();
                range->cpMax = m_buffer.SelEnd();
            }
            return 0;
        case EM_EXSETSEL:
            if (const auto* range = reinterpret_cast<const CHARRANGE*>(lParam)) {
                SetSel(range->cpMin, range->cpMax);
            }
            // Answers the selection's end as it stands after the set.
            return m_buffer.SelEnd();
        case EM_REPLACESEL:
            // A null text inserts nothing and so deletes the selection; a non-zero wParam keeps
            // the undo history.
            ReplaceSel(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"", wParam != 0);
            return 0;
        case EM_SETREADONLY:
            SetReadOnly(wParam != 0);
            return TRUE;
        case EM_EXLIMITTEXT:
            SetLimitText(static_cast<int>(lParam));
            return 0;
        case WM_CUT:
            Cut();
            return 0;
        case WM_COPY:
            Copy();
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_CLEAR:
            Clear();
            return 0;
        case WM_UNDO:
            // Answers TRUE only when a step was undone.
            return Undo();
        default:
            SetMsgHandled(FALSE);
            return 0;
    }
}

// --- mouse ---

void SRichEdit::OnLButtonDown(UINT flags, CPoint pt) {
    // Capture keeps moves outside the control coming to OnMouseMove; Shift+click extends from the
    // existing anchor.
    SetFocus();
    SetCapture();
    const int index = CharFromPos(pt);
    m_buffer.SetCaret(index, (flags & MK_SHIFT) != 0);
    m_dragging = true;
    m_dragWords = false;
    m_preferredX = -1;
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
}

void SRichEdit::OnLButtonDbClk(UINT, CPoint pt) {
    SetFocus();
    SetCapture();
    // Selects the word under the pointer and starts a drag that extends by whole words.
    m_dragWord = m_buffer.WordAt(CharFromPos(pt));
    m_buffer.Select(m_dragWord.first, m_dragWord.second);
    m_dragging = true;
    m_dragWords = true;
    m_preferredX = -1;
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
}

void SRichEdit::OnMouseMove(UINT, CPoint pt) {
    if (!m_dragging) {
        SetMsgHandled(FALSE);
        return;
    }
    m_dragPoint = pt;
    const CRect area = GetTextRect();
    // Outside means above or below for multi-line and left or right for one line; the timer
    // repeats DragTo with the last point, since a still pointer sends no moves.
    const bool beyond = m_multiLines ? (pt.y < area.top || pt.y >= area.bottom)
                                     : (pt.x < area.left || pt.x >= area.right);
    if (beyond) {
        SetTimer(kDragScrollTimer, kDragScrollMs);
    } else {
        KillTimer(kDragScrollTimer);
    }
    DragTo(pt);
}

// Moving the caret to the pointer and scrolling it into view is what makes the text scroll during
// a drag outside the area.
void SRichEdit::DragTo(CPoint pt) {
    const int index = CharFromPos(pt);
    if (m_dragWords) {
        // A drag after a double click selects whole words.
        const auto word = m_buffer.WordAt(index);
        // Double-clicked "bar" at [4, 7) in "foo bar baz": dragging into "baz" selects [4, 11);
        // dragging into "foo" selects from 7 back to 0, keeping the first word selected either
        // way.
        if (index < m_dragWord.first) {
            m_buffer.Select(m_dragWord.second, word.first);
        } else {
            m_buffer.Select(m_dragWord.first, std::max(word.second, m_dragWord.second));
        }
    } else {
        m_buffer.SetCaret(index, true);
    }
    m_preferredX = -1;
    EnsureCaretVisible();
    RestartCaretBlink();
    Invalidate();
}

void SRichEdit::OnLButtonUp(UINT, CPoint) {
    if (!m_dragging) return;
    m_dragging = false;
    KillTimer(kDragScrollTimer);
    ReleaseCapture();
}

BOOL SRichEdit::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    if (m_multiLines) {
        EnsureLayout();
        const int height = static_cast<int>(m_lines.size()) * m_lineHeight;
        if (height > GetTextRect().Height()) {
            // Three lines a notch.
            m_scrollY -= delta * 3 * m_lineHeight / 120;
            ClampScroll();
            Invalidate();
            return TRUE;
        }
    }
    return SWindow::OnMouseWheel(flags, delta, pt);
}

BOOL SRichEdit::OnUpdateCursor(const CPoint& pt) {
    // A cursor from the style wins; otherwise the I-beam is set on the container.
    if (!GetStyle().GetCursor().empty() || !GetContainer()) return SWindow::OnUpdateCursor(pt);
    GetContainer()->SetSwndCursor(L"ibeam");
    return TRUE;
}

// --- focus and state ---

void SRichEdit::OnSetFocus(SWND oldFocus) {
    SWindow::OnSetFocus(oldFocus);
    // The focus replaces the short path with the full text, whose layout and scroll
    // EnsureCaretVisible skipped while the short form showed.
    if (GetTextAlign() & DT_PATH_ELLIPSIS) {
        // The whole path replaces its short form.
        EnsureCaretVisible();
        Invalidate();
    }
    RestartCaretBlink();
    Notify(EN_SETFOCUS);
}

void SRichEdit::OnKillFocus(SWND newFocus) {
    StopCaret();
    m_dragging = false;
    KillTimer(kDragScrollTimer);
    // The composition is dropped whether or not text was shown for it, so no stale composition
    // survives the focus.
    if (m_composing || !m_preedit.empty()) {
        // A composition left unfinished is dropped.
        m_composing = false;
        m_preedit.clear();
        InvalidateLayout();
    }
    SWindow::OnKillFocus(newFocus);
    if (GetTextAlign() & DT_PATH_ELLIPSIS) Invalidate();
    Notify(EN_KILLFOCUS);
}

void SRichEdit::OnScaleChanged(int scale) {
    InvalidateLayout();
    SWindow::OnScaleChanged(scale);
}

void SRichEdit::OnLanguageChanged() {
    SWindow::OnLanguageChanged();
    // A text from the layout follows the language until the user edits it.
    const std::wstring text = GetWindowText();
    // When the resolved text differs, Reset moves the caret to 0 and clears the history; no
    // EN_CHANGE fires here.
    if (text != m_buffer.Text()) {
        m_buffer.Reset(m_multiLines ? NormalizeBreaks(text) : text);
        InvalidateLayout();
        Invalidate();
    }
}

void SRichEdit::OnSize(UINT type, CSize size) {
    // Wrap width depends on the size, so the layout is rebuilt on the next query.
    InvalidateLayout();
    SWindow::OnSize(type, size);
}

void SRichEdit::OnDestroy() {
    StopCaret();
    // Releases the cached font reference and forces a rebuild if the control is laid out again.
    m_layoutFont = nullptr;
    m_layoutValid = false;
    SWindow::OnDestroy();
}

// --- painting ---

bool SRichEdit::HasOwnLook() const {
    // Any skin, background colour, non-client skin or border colour in the style means the style
    // draws the look; the default fill, border and padding are then skipped.
    const SwndStyle& style = GetStyle();
    return !style.GetSkinName().empty() || style.GetBkgndColor() != CR_INVALID ||
           !style.GetNcSkinName().empty() || style.GetBorderColor() != CR_INVALID;
}

COLORREF SRichEdit::TextColor() const {
    // An explicit SetDefaultTextColor wins over the disabled and style colours.
    if (m_textColor != CR_INVALID) return m_textColor;
    if (IsDisabled(TRUE)) {
        const COLORREF own = GetStyle().GetTextColor(3);
        // A style without a disabled colour answers its normal one.
        return (own != CR_INVALID && own != GetStyle().GetTextColor(0)) ? own : kTextDisabled;
    }
    return GetStyleTextColor();
}

BOOL SRichEdit::OnEraseBkgnd(IRenderTarget* rt) {
    // Read-only edits also take the base background, like a label.
    if (HasOwnLook() || m_readOnly) return SWindow::OnEraseBkgnd(rt);
    rt->FillSolidRect(GetClientRect(), IsDisabled(TRUE) ? kFillDisabled : kFill);
    return TRUE;
}

bool SRichEdit::ShowsShortPath() const {
    // The short path shows only for one-line edits without the focus and without a composition.
    return !m_multiLines && (GetTextAlign() & DT_PATH_ELLIPSIS) && !IsFocused() &&
           m_preedit.empty();
}

const std::wstring& SRichEdit::ShortPath(IRenderTarget* rt, int width) {
    SAutoRefPtr<IFont> font = GetStyleFont();
    // Ellipsizing is cached and redone only when the width or font changes or the cache is marked
    // stale.
    if (!m_shortPathValid || width != m_shortPathWidth || font != m_shortPathFont) {
        m_shortPath = EllipsizePath(ShownText(), width,
                                    [rt](std::wstring_view s) { return rt->MeasureText(s).cx; });
        m_shortPathValid = true;
        m_shortPathWidth = width;
        m_shortPathFont = font;
    }
    return m_shortPath;
}

void SRichEdit::OnPaint(IRenderTarget* rt) {
    const bool shortPath = ShowsShortPath();
    if (!shortPath) {
        EnsureLayout();
        ClampScroll();
    }
    const CRect area = GetTextRect();
    const bool focused = IsFocused() != FALSE;
    const COLORREF color = TextColor();
    SPainter painter;
    BeforePaint(rt, painter);
    rt->SetTextColor(color);
    // The short form is centred vertically and placed by m_align, with no caret or selection.
    if (shortPath && !area.IsRectEmpty()) {
        SClipGuard clip(rt, area);
        const std::wstring& shown = ShortPath(rt, area.Width());
        const CSize size = rt->MeasureText(shown);
        const int lineHeight = std::max<int>(1, rt->MeasureText(L"A").cy);
        int x = area.left;
        if (m_align == ParaAlign::Center) {
            x += (area.Width() - size.cx) / 2;
        } else if (m_align == ParaAlign::Right) {
            x = area.right - size.cx;
        }
        rt->TextOut(x, area.top + (area.Height() - lineHeight) / 2, shown);
    } else if (!area.IsRectEmpty()) {
        SClipGuard clip(rt, area);
        const std::wstring shown = ShownText();
        const CPoint origin = ContentOrigin();
        // The selection shows while the edit has the focus.
        int selFrom = 0;
        int selTo = 0;
        if (focused && m_buffer.HasSelection()) {
            selFrom = ToShown(m_buffer.SelStart());
            selTo = ToShown(m_buffer.SelEnd());
        }
        const int preFrom = ToShown(m_buffer.Caret());
        const int preTo = preFrom + static_cast<int>(m_preedit.size());
        const int underline = Scaled(1, GetScale());
        for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
            const Line& line = m_lines[static_cast<size_t>(i)];
            const int x = origin.x + LineLeft(line);
            const int y = origin.y + LineTop(i);
            // Lines above the area are skipped; the first line below it ends the loop.
            if (y + m_lineHeight <= area.top) continue;
            if (y >= area.bottom) break;
            const std::wstring_view text = std::wstring_view(shown).substr(
                static_cast<size_t>(line.start), static_cast<size_t>(line.length));
            const int lineEnd = line.start + line.length;
            // a and b clip the selection to this line; a >= b means none of its characters are
            // selected.
            const int a = std::max(selFrom, line.start);
            const int b = std::min(selTo, lineEnd);
            // A selected line break shows as a little more highlight.
            const int breakMark = (m_multiLines && selTo > lineEnd && selFrom <= lineEnd &&
                                   lineEnd < static_cast<int>(shown.size()))
                                      ? m_lineHeight / 3
                                      : 0;
            CRect selRect;
            if (a < b || breakMark) {
                // min(a, lineEnd) lets a selection that starts exactly at the line's end draw just
                // the break mark from there.
                const int left = x + line.x[static_cast<size_t>(std::min(a, lineEnd) - line.start)];
                const int right = x + line.x[static_cast<size_t>(std::max(a, b) - line.start)];
                selRect = CRect(left, y, right + breakMark, y + m_lineHeight);
                rt->FillSolidRect(selRect, kHighlight);
            }
            // The text is drawn once normally, then again in the highlight colour clipped to the
            // selection rectangle.
            rt->TextOut(x, y, text);
            if (a < b) {
                SClipGuard selClip(rt, selRect);
                rt->SetTextColor(kHighlightText);
                rt->TextOut(x, y, text);
                rt->SetTextColor(color);
            }
            // The composition is underlined.
            const int pa = std::max(preFrom, line.start);
            const int pb = std::min(preTo, lineEnd);
            if (pa < pb) {
                const int bottom = y + m_lineHeight - underline;
                rt->FillSolidRect(
                    CRect(x + line.x[static_cast<size_t>(pa - line.start)], bottom,
                          x + line.x[static_cast<size_t>(pb - line.start)], bottom + underline),
                    color);
            }
        }
        // The caret is drawn last, over the text.
        if (focused && m_caretOn) rt->FillSolidRect(GetCaretRect(), color);
    }
    if (!HasOwnLook() && !m_readOnly) {
        COLORREF border = kBorder;
        if (IsDisabled(TRUE)) {
            border = kBorderDisabled;
        } else if (focused) {
            border = kBorderFocus;
        } else if (GetState() & WndState_Hover) {
            border = kBorderHover;
        }
        // The focus border is one scaled unit thick; other borders are one pixel.
        rt->DrawRectangle(GetClientRect(), border, focused ? Scaled(1, GetScale()) : 1);
    }
    AfterPaint(rt, painter);
}

}  // namespace kit
