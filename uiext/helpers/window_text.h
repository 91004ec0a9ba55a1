#pragma once

// Text and layout helpers for windows of the UI kit: measuring a text in a
// window's font, shortening it with an ellipsis to fit the window, scaling
// sizes by a percentage, raising a window, setting an edit's text without
// losing its selection, drop targets over a window tree, choosing a combo
// item by its text, keeping a rectangle inside another and scrolling a list
// to an item.
//
// They sit on the kit, so they live above it with the program's other kit
// extensions (library fh_window_text).
// UI thread only; every call makes its own render target.

#include <string>

#include "kit/core/geometry.h"
#include "platform/window_messages.h"

namespace kit {
class IRenderTarget;
class SWindow;
class SComboBase;
class IDropTarget;
}  // namespace kit

namespace ShareCode {

// Width and height of the text drawn in the window's font; (0, 0) for an
// empty text, a null window, or without a render factory.
kit::CSize MeasureWindowText(kit::SWindow* window, const std::wstring& text);
// The window's own text drawing asked for the text's rectangle on `rt`
// (the window's text flags without alignment, plus DT_CALCRECT).
kit::CSize MeasureTextInWindow(kit::IRenderTarget* rt, kit::SWindow* window,
                               const std::wstring& text);

// value × percent / 100 rounded half up, in single precision.
int ScalePercent(int value, int percent);

// Raises the window to the top when it is a window; always true.
bool ActivateWindow(platform::HWND window);

// A head, "..." and a tail that fit the padded client width; the text when
// it fits, empty when not even "..." does.
std::wstring EllipsizeMiddle(const std::wstring& text, kit::SWindow* window);
// The name's start, "... " and its whole extension; the end-ellipsis form
// for a name without a dot.
std::wstring EllipsizeFileName(kit::SWindow* window, const std::wstring& name);
// A prefix and "..." that fit the client width (padding not taken off).
std::wstring EllipsizeEnd(kit::SWindow* window, const std::wstring& text);

// Sets the edit's text and tooltip with its notifications muted, keeping
// the selection; a focused edit whose caret was at the start selects the
// whole new text.
void SetEditTextKeepSel(kit::SWindow* edit, const std::wstring& text);

// Registers the drop target for every window of the tree (children first,
// the window last); the last registration's result.
bool AttachDropTargetTree(kit::SWindow* window, kit::IDropTarget* target);

// Selects the first item whose text is exactly `text`; false for a null
// combo box or no match.
bool SelectComboItem(kit::SComboBase* combo, const std::wstring& text);

// Moves `rect` inside `bounds` keeping its size; false (unchanged) when it
// does not fit or either is null.
bool FitRectInto(kit::CRect* rect, const kit::CRect* bounds);

// Scrolls the list so that the item is visible: at the top with `top`,
// otherwise at the bottom edge. Nothing moves when it is fully visible.
// False for a null list or a negative index. The list offers GetListRect()
// (the rows' area), GetItemLocator() and GetScrollPos/SetScrollPos.
template <typename ListView>
bool EnsureListItemVisible(ListView* list, int index, bool vertical, bool top) {
    if (list == nullptr || index < 0) {
        return false;
    }
    const kit::CRect area = list->GetListRect();
    const int extent = vertical ? area.Height() : area.Width();
    auto* locator = list->GetItemLocator();
    const int position = locator->Item2Position(index);
    const int height = locator->GetItemHeight(index);
    const int scroll = list->GetScrollPos(vertical);
    if (position >= scroll && position + height <= scroll + extent) {
        return true;
    }
    int target = position;
    if (!top) {
        target = position - (extent - height - locator->GetDividerSize());
        if (target < 0) {
            target = 0;
        }
    }
    list->SetScrollPos(vertical, target, kit::TRUE);
    return true;
}

}  // namespace ShareCode
