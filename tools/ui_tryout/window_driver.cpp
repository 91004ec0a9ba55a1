/*
 * Drives the program's windows the way a person would, sending real input and answering an empty
 * string on success or a readable reason otherwise. Each click action checks its target, waits in
 * WaitUntilShown until the host's Qt window is exposed, then clicks at a point computed from the
 * kit's geometry. Combo picks click the combo and then an item inside its separate drop-down
 * window. Menu picks search the first open menu level. Slider clicks scan the rail for a matching
 * value. Drops send Qt drag-enter, drag-move and drop events straight to the host widget. TipTexts
 * reads a tip dialog's title and its visible texts.
 */
#include "tools/ui_tryout/window_driver.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <functional>

#include "kit/combo/sdropdown_wnd.h"
#include "kit/combo/slist_box.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/qt/host_widget.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace tryout {

using kittest::qt::Click;

namespace {

// A person clicks a window once it is on the screen. Until the window system
// has shown it, a window resized after it was made can still be told its
// first size for a moment (its first configure arrives late on X), and a
// click placed by that layout misses.
std::string WaitUntilShown(kit::HWND hwnd) {
    // HostWidget maps the kit handle to its Qt widget; a missing widget and a widget with no
    // native window yet both end as "not on the screen".
    QWidget* widget = kittest::qt::HostWidget(hwnd);
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    if (!window) return "the window is not on the screen";
    // ProcessUntil keeps running the event loop until the predicate holds or 10000 ms pass;
    // isExposed turns true once the window system has shown the window.
    if (!kittest::qt::ProcessUntil([window] { return window->isExposed(); }, 10000)) {
        return "the window did not appear on the screen within 10 s";
    }
    return {};
}

}  // namespace

kit::SHostWnd* FrontDialog(const kit::SHostWnd& main) {
    // The dialog manager's current owner window is the one in front; FromHwnd maps it back to a
    // host, and the main window itself is answered as null.
    kit::SHostWnd* front = kit::SHostWnd::FromHwnd(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
    return front && front != &main ? front : nullptr;
}

std::string Utf8(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

// The checks run in order (present, visible, enabled, shown), so the first failing one is the one
// reported; the click goes to the centre of the control's rectangle, sent through the host's
// handle.
std::string ClickWindow(kit::SHostWnd& host, const kit::SWindow* window, const std::string& what) {
    if (!window) return "there is no " + what;
    if (!window->IsVisible(kit::TRUE)) return what + " is hidden";
    if (window->IsDisabled(kit::TRUE)) return what + " is disabled";
    if (std::string problem = WaitUntilShown(host.GetHwnd()); !problem.empty()) return problem;
    Click(host.GetHwnd(), window->GetWindowRect().CenterPoint());
    return {};
}

std::string ClickNamed(kit::SHostWnd& host, const wchar_t* name, kit::SWindow* scope) {
    // Without a scope the search covers the whole host; with one, only that window's children are
    // searched.
    const kit::SWindow* window = scope ? scope->FindChildByName(name) : host.FindChildByName(name);
    // A named text: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal +
    // a temporary string.
    const std::string text = Utf8(name);
    return ClickWindow(host, window, "\"" + text + "\"");
}

std::string PickComboItem(kit::SHostWnd& host, kit::SComboBoxEx& combo, int index) {
    const std::string text = Utf8(combo.GetName());
    const std::string name = "\"" + text + "\"";
    // The range is checked before anything is clicked, so a bad index never opens the drop-down;
    // with 3 items, index 3 is refused.
    if (index < 0 || index >= combo.GetCount()) {
        return name + " has no item " + std::to_string(index);
    }
    // Clicking the combo itself is what opens the drop-down; GetDropDownWnd stays null when it did
    // not open.
    if (std::string problem = ClickWindow(host, &combo, name); !problem.empty()) return problem;
    kit::SDropDownWnd* dropDown = combo.GetDropDownWnd();
    if (!dropDown) return "the drop-down of " + name + " did not open";
    // The drop-down is a window of its own, so it must be exposed before its item rectangles can
    // be clicked.
    if (std::string problem = WaitUntilShown(dropDown->GetHwnd()); !problem.empty()) {
        return "the drop-down of " + name + ": " + problem;
    }
    // The choice reaches the window once the drop-down has closed.
    Click(dropDown->GetHwnd(), combo.GetListBox()->GetItemRect(index).CenterPoint());
    return {};
}

std::string PickMenuCommand(kit::UINT id) {
    // Only the first entry of the open menu windows is searched and clicked; items of other levels
    // are not looked at.
    const std::vector<kit::HWND> levels = kit::GetOpenMenuWindows();
    if (levels.empty()) return "no menu is open";
    if (std::string problem = WaitUntilShown(levels.front()); !problem.empty()) {
        return "the menu: " + problem;
    }
    kit::SMenuExView* view = kit::GetMenuView(levels.front());
    kit::SMenuEx* menu = view ? view->GetMenu() : nullptr;
    if (!menu) return "the open menu shows nothing";
    // Items are matched by command id, not by position; the first match is clicked at the centre
    // of its rectangle in the menu view.
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (menu->GetMenuItemID(i) == id) {
            Click(levels.front(), view->GetItemRect(i).CenterPoint());
            return {};
        }
    }
    return "the menu has no item " + std::to_string(id);
}

std::string ClickSliderValue(kit::SHostWnd& host, kit::SSliderBar& slider, int value) {
    // The wait comes before reading the rail, so the geometry used is the shown layout.
    if (std::string problem = WaitUntilShown(host.GetHwnd()); !problem.empty()) return problem;
    const kit::CRect rail = slider.GetRailRect();
    const int y = rail.CenterPoint().y;
    // Scans the rail from left to right along its vertical centre, asking the slider which value
    // each x gives; the first x that gives `value` is clicked. If x 10 to 14 give 0 and x 15 gives
    // 1, asking for 1 clicks x = 15.
    for (int x = rail.left; x <= rail.right; ++x) {
        if (slider.ValueFromPoint(kit::CPoint(x, y)) == value) {
            Click(host.GetHwnd(), kit::CPoint(x, y));
            // The slider's own value is read back, so a click that leaves another value is
            // reported rather than passed.
            return slider.GetValue() == value
                       ? std::string()
                       : "the slider did not move to " + std::to_string(value);
        }
    }
    return "no point of the slider's rail gives " + std::to_string(value);
}

std::string DropFiles(kit::SHostWnd& host, const std::vector<std::string>& paths, kit::CPoint at) {
    // Without a Qt widget there is nothing to send drag events to, so the check comes before any
    // waiting.
    QWidget* widget = kittest::qt::HostWidget(host.GetHwnd());
    if (!widget) return "the window has no place to drop on";
    if (std::string problem = WaitUntilShown(host.GetHwnd()); !problem.empty()) return problem;
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        // Each path becomes a local-file URL, the form a file manager puts into the drag's MIME
        // data.
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    mime.setUrls(urls);
    const QPoint point(at.x, at.y);
    // What a file manager offers.
    const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
    // Enter, move and drop go in the order a real drag sends them; sendEvent delivers
    // synchronously, so isAccepted holds the widget's answer right after, and a refused step stops
    // the sequence.
    QDragEnterEvent enter(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return "the window refused the drag";
    QDragMoveEvent move(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return "the window refused the drag at the drop point";
    QDropEvent drop(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    if (!drop.isAccepted()) return "the window refused the drop";
    return {};
}

std::vector<std::wstring> TipTexts(const kit::SHostWnd& tip) {
    // The title, when there is one, comes first in the answer, before any line.
    std::vector<std::wstring> texts;
    if (const kit::SWindow* title = tip.FindChildByName(L"title_name")) {
        texts.push_back(title->GetWindowText());
    }
    // A std::function lets the lambda call itself; each sibling's text is taken when visible and
    // non-empty, then its children are visited before the next sibling, so texts come out in
    // depth-first tree order.
    std::function<void(const kit::SWindow*)> collect = [&](const kit::SWindow* w) {
        for (; w; w = w->GetNextSibling()) {
            if (w->IsVisible(kit::TRUE) && !w->GetWindowText().empty()) {
                texts.push_back(w->GetWindowText());
            }
            collect(w->GetFirstChild());
        }
    };
    // Only windows under "wnd_tip" are walked; without it the answer holds at most the title.
    if (const kit::SWindow* lines = tip.FindChildByName(L"wnd_tip"))
        collect(lines->GetFirstChild());
    return texts;
}

}  // namespace tryout
