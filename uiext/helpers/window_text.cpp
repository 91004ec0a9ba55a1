/*
 * Text and geometry helpers over kit windows. The measuring and ellipsis functions make a
 * PreparedTarget, a one-pixel render target with the window's font selected, and measure candidate
 * strings through the window's own DrawText in calculate mode until one fits the client width. The
 * remaining helpers set an edit's text with events muted, register drop targets over a window
 * tree, pick combo items by text, scale by a percentage and move rectangles inside bounds.
 */
#include "uiext/helpers/window_text.h"

#include <cmath>

#include "base/system/window_helpers.h"
#include "kit/app/application.h"
#include "kit/combo/scombo_box.h"
#include "kit/edit/srich_edit.h"
#include "kit/gfx/render_factory.h"
#include "kit/host/drag_drop.h"
#include "kit/wnd/swindow.h"
#include "kit/wnd/swnd_container.h"
#include "platform/host_windows.h"

namespace ShareCode {
namespace {

constexpr wchar_t kDots[] = L"...";

// A render target with the window's font and text colour selected for as
// long as it lives.
class PreparedTarget {
public:
    // With a null window or no render factory there is no target, and the object tests false.
    explicit PreparedTarget(kit::SWindow* window) : m_window(window) {
        kit::SApplication* app = kit::SApplication::getSingletonPtr();
        kit::IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
        if (window == nullptr || factory == nullptr) {
            return;
        }
        m_rt = factory->CreateRenderTarget(1, 1);
        if (m_rt) {
            // BeforePaint selects the window's font and colour into the target; the destructor
            // undoes it with AfterPaint, and only when the target was made.
            m_window->BeforePaint(m_rt, m_painter);
        }
    }
    ~PreparedTarget() {
        if (m_rt) {
            m_window->AfterPaint(m_rt, m_painter);
        }
    }
    PreparedTarget(const PreparedTarget&) = delete;
    PreparedTarget& operator=(const PreparedTarget&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_rt); }
    kit::CSize Measure(const std::wstring& text) const {
        return MeasureTextInWindow(m_rt, m_window, text);
    }
    int Width(const std::wstring& text) const { return Measure(text).cx; }

private:
    kit::SWindow* m_window;
    kit::SAutoRefPtr<kit::IRenderTarget> m_rt;
    kit::SPainter m_painter;
};

int ClientWidth(kit::SWindow* window, bool padded) {
    kit::CRect client = window->GetClientRect();
    if (padded) {
        const kit::CRect padding = window->GetStyle().GetPadding(window->GetScale());
        client.left += padding.left;
        client.right -= padding.right;
    }
    return client.Width();
}

// The end form: the longest prefix of `text` narrower than `room`, with
// "..." when something was cut.
std::wstring EndForm(const PreparedTarget& rt, const std::wstring& text, int room) {
    std::wstring prefix;
    for (wchar_t c : text) {
        prefix.push_back(c);
        if (rt.Width(prefix) >= room) {
            prefix.pop_back();
            break;
        }
    }
    // When the whole text stayed narrower it comes back without dots.
    if (prefix == text) {
        return text;
    }
    // Tries the longest prefix first, then shorter ones with "..." added; substr stops at the
    // prefix's length. When not even the bare "..." fits, the result is empty.
    for (size_t k = text.size(); k-- > 0;) {
        const std::wstring candidate = prefix.substr(0, k + 1) + kDots;
        if (rt.Width(candidate) <= room) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

kit::CSize MeasureTextInWindow(kit::IRenderTarget* rt, kit::SWindow* window,
                               const std::wstring& text) {
    if (rt == nullptr || window == nullptr) {
        return {0, 0};
    }
    // A large rectangle from the origin lets DrawText grow the extent, so right and bottom become
    // the width and height.
    kit::CRect rect(0, 0, 10000, 10000);
    // Clearing the low four bits removes the alignment flags, and DT_CALCRECT makes DrawText
    // measure instead of drawing.
    const kit::UINT format = (window->GetTextAlign() & ~0xFu) | kit::DT_CALCRECT;
    window->DrawText(rt, text, rect, format);
    return {rect.right, rect.bottom};
}

kit::CSize MeasureWindowText(kit::SWindow* window, const std::wstring& text) {
    if (window == nullptr || text.empty()) {
        return {0, 0};
    }
    PreparedTarget rt(window);
    return rt ? rt.Measure(text) : kit::CSize{0, 0};
}

int ScalePercent(int value, int percent) {
    // Rounds half up in float: 15 at 150 % gives 22.5 + 0.5 = 23.
    const float scaled = static_cast<float>(value) * static_cast<float>(percent) / 100.0f + 0.5f;
    return static_cast<int>(std::floor(scaled));
}

bool ActivateWindow(platform::HWND window) {
    if (platform::IsWindow(window)) {
        RaiseWindow(window, platform::HWND_TOP);
    }
    return true;
}

std::wstring EllipsizeMiddle(const std::wstring& text, kit::SWindow* window) {
    PreparedTarget rt(window);
    if (!rt) {
        return text;
    }
    const int room = ClientWidth(window, true);
    // Strictly narrower counts as fitting here, while EllipsizeFileName also accepts an exactly
    // equal width.
    if (rt.Width(text) < room) {
        return text;
    }
    const int dots = rt.Width(kDots);
    if (room < dots) {
        return {};
    }
    // Each side gets half of what is left after the dots; for example, room 100 with dots 10 wide
    // gives 45 per side.
    const int half = (room - dots) / 2;
    size_t head = 0;
    // Sums single-character widths and stops at the first character that passes the half, so that
    // character is left out.
    for (int sum = 0; head < text.size(); ++head) {
        sum += rt.Width(std::wstring(1, text[head]));
        if (sum > half) {
            break;
        }
    }
    size_t tail = text.size();
    // Counts back from the end but never past head, so the two parts never overlap.
    for (int sum = 0; tail > head; --tail) {
        sum += rt.Width(std::wstring(1, text[tail - 1]));
        if (sum > half) {
            break;
        }
    }
    return text.substr(0, head) + kDots + text.substr(tail);
}

std::wstring EllipsizeFileName(kit::SWindow* window, const std::wstring& name) {
    PreparedTarget rt(window);
    if (!rt) {
        return name;
    }
    const int room = ClientWidth(window, true);
    if (room >= rt.Width(name)) {
        return name;
    }
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) {
        // A name without a dot gets the end form, measured against the unpadded client width.
        return EllipsizeEnd(window, name);
    }
    const std::wstring extension = name.substr(dot);
    std::wstring result;
    // Grows the stem one character at a time and keeps the last candidate that fit; when even a
    // one-character stem is too wide, the result stays empty.
    for (size_t n = 1; n <= dot; ++n) {
        std::wstring candidate = name.substr(0, n) + L"... " + extension;
        if (rt.Width(candidate) > room) {
            break;
        }
        result = std::move(candidate);
    }
    return result;
}

std::wstring EllipsizeEnd(kit::SWindow* window, const std::wstring& text) {
    PreparedTarget rt(window);
    if (!rt) {
        return text;
    }
    return EndForm(rt, text, ClientWidth(window, false));
}

void SetEditTextKeepSel(kit::SWindow* edit, const std::wstring& text) {
    if (edit == nullptr) {
        return;
    }
    kit::SEventSet* events = edit->GetEventSet();
    // Restores the earlier muted state rather than unmuting, so a caller that had already muted
    // the events stays muted.
    const bool wasMuted = events->isMuted();
    events->setMutedState(true);
    kit::CHARRANGE range;
    // The selection is read before the text changes, because setting the text moves it.
    edit->SendSwndMessage(kit::EM_EXGETSEL, 0, reinterpret_cast<kit::LPARAM>(&range));
    edit->SetWindowText(text);
    edit->SetToolTipText(text);
    if (edit->IsFocused()) {
        // A caret at the start (0, 0) becomes a selection of the whole new text.
        if (range.cpMin == 0 && range.cpMax == 0 && !text.empty()) {
            range.cpMax = static_cast<kit::LONG>(text.size());
        }
        edit->SendSwndMessage(kit::EM_EXSETSEL, 0, reinterpret_cast<kit::LPARAM>(&range));
    }
    events->setMutedState(wasMuted);
}

bool AttachDropTargetTree(kit::SWindow* window, kit::IDropTarget* target) {
    if (window == nullptr) {
        return false;
    }
    for (kit::SWindow* child = window->GetFirstChild(); child; child = child->GetNextSibling()) {
        // Windows with children are handled by recursion, which registers their own window at the
        // end; leaf windows are registered here directly, and their results are dropped.
        if (child->GetChildrenCount() > 0) {
            AttachDropTargetTree(child, target);
        } else if (kit::ISwndContainer* container = child->GetContainer()) {
            container->RegisterDragDrop(child->GetSwnd(), target);
        }
    }
    kit::ISwndContainer* container = window->GetContainer();
    return container && container->RegisterDragDrop(window->GetSwnd(), target);
}

bool SelectComboItem(kit::SComboBase* combo, const std::wstring& text) {
    if (combo == nullptr) {
        return false;
    }
    const int count = combo->GetCount();
    for (int i = 0; i < count; ++i) {
        // Compares whole strings exactly, case included, and stops at the first match.
        if (combo->GetLBText(i) == text) {
            combo->SetCurSel(i);
            return true;
        }
    }
    return false;
}

bool FitRectInto(kit::CRect* rect, const kit::CRect* bounds) {
    if (rect == nullptr || bounds == nullptr) {
        return false;
    }
    // The size check comes first, so the two moves on each axis can never push the rectangle back
    // out.
    if (rect->Width() > bounds->Width() || rect->Height() > bounds->Height()) {
        return false;
    }
    // Example: (-10, 0, 40, 20) in (0, 0, 100, 100) moves right by 10 to (0, 0, 50, 20).
    if (rect->left < bounds->left) {
        rect->OffsetRect(bounds->left - rect->left, 0);
    }
    if (rect->right > bounds->right) {
        rect->OffsetRect(bounds->right - rect->right, 0);
    }
    if (rect->top < bounds->top) {
        rect->OffsetRect(0, bounds->top - rect->top);
    }
    if (rect->bottom > bounds->bottom) {
        rect->OffsetRect(0, bounds->bottom - rect->bottom);
    }
    return true;
}

}  // namespace ShareCode
