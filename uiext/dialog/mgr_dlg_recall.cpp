/*
 * Keeps the process-wide registry of open modal dialogs and of top-level windows to disable, plus
 * window helpers that act only through kit host windows. m_dialogs is a stack in opening order.
 * Push disables the registered windows, removing a dialog can recall those above it, and emptying
 * the stack enables the windows again. GetOwnerWindow searches the stack from the top, then the
 * windows, for one shown normally.
 */
#include "uiext/dialog/mgr_dlg_recall.h"

#include <algorithm>
#include <cstdint>

#include "kit/host/shost_wnd.h"

namespace kit {

HWND GetDesktopWindow() {
    // Platform handle ids count up from 1 and the kit's own sentinels take
    // the top three values: this one is never a window.
    static const HWND desktop = reinterpret_cast<HWND>(~std::uintptr_t{3});
    // Made once and returned each time, so comparisons against it always match.
    return desktop;
}

bool IsShownNormally(HWND window) {
    const SHostWnd* host = SHostWnd::FromHwnd(window);
    return host && host->IsWindowVisible() && !host->IsIconic();
}

void EnableHostWindow(HWND window, bool enable) {
    if (SHostWnd* host = SHostWnd::FromHwnd(window)) host->EnableWindow(enable ? TRUE : FALSE);
}

CMgrDlgRecall& CMgrDlgRecall::Instance() {
    // A function-local static, made on first use.
    static CMgrDlgRecall registry;
    return registry;
}

HWND CMgrDlgRecall::GetOwnerWindow() const {
    // Last opened first; a hidden or minimised dialog is passed over.
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
        const HWND hwnd = (*it)->GetRecallHwnd();
        if (IsShownNormally(hwnd)) return hwnd;
    }
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (IsShownNormally(*it)) return *it;
    }
    return GetDesktopWindow();
}

int CMgrDlgRecall::Push(IDlgRecall* dlg) {
    if (dlg) m_dialogs.push_back(dlg);
    // Each push disables again; a null dialog still disables when others are open.
    if (!m_dialogs.empty()) EnableWindows(false);
    return 101;
}

bool CMgrDlgRecall::Contains(const IDlgRecall* dlg) const {
    return std::find(m_dialogs.begin(), m_dialogs.end(), dlg) != m_dialogs.end();
}

int CMgrDlgRecall::Remove(IDlgRecall* dlg) {
    return RemoveWithMode(dlg, m_removeMode);
}

int CMgrDlgRecall::RemoveWithMode(IDlgRecall* dlg, int mode) {
    const auto found = std::find(m_dialogs.begin(), m_dialogs.end(), dlg);
    // A null or unknown dialog returns 100 without enabling any window.
    if (!dlg || found == m_dialogs.end()) return 100;
    if (mode == 0) {
        // The later dialogs are copied and erased before any Recall, so each Recall's own Remove
        // finds nothing; with stack A,B,C, removing A recalls C, then B.
        const std::vector<IDlgRecall*> later(found + 1, m_dialogs.end());
        m_dialogs.erase(found, m_dialogs.end());
        for (auto it = later.rbegin(); it != later.rend(); ++it) {
            // A dialog whose window is gone is dropped without a Recall.
            if (IsWindow((*it)->GetRecallHwnd())) (*it)->Recall();
        }
    } else {
        m_dialogs.erase(found);
    }
    if (m_dialogs.empty()) EnableWindows(true);
    return 100;
}

int CMgrDlgRecall::RecallAll() {
    if (m_dialogs.empty()) return 100;
    // Cleared before recalling for the same reason as mode 0.
    const std::vector<IDlgRecall*> open = m_dialogs;
    m_dialogs.clear();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (IsWindow((*it)->GetRecallHwnd())) (*it)->Recall();
    }
    // Windows are enabled even when every recalled dialog had already lost its window.
    EnableWindows(true);
    return 101;
}

void CMgrDlgRecall::AddWindow(HWND window, bool append) {
    // Null and repeated windows are ignored; inserting first makes a window the last choice in
    // GetOwnerWindow.
    if (!window || IsRegisteredWindow(window)) return;
    if (append) {
        m_windows.push_back(window);
    } else {
        m_windows.insert(m_windows.begin(), window);
    }
    if (!m_dialogs.empty()) EnableHostWindow(window, false);
}

void CMgrDlgRecall::RemoveWindow(HWND window) {
    const auto found = std::find(m_windows.begin(), m_windows.end(), window);
    if (found == m_windows.end()) return;
    // Enabled before leaving the list, so an open dialog does not leave it disabled.
    EnableHostWindow(window, true);
    m_windows.erase(found);
}

bool CMgrDlgRecall::IsRegisteredWindow(HWND window) const {
    return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

int CMgrDlgRecall::EnableWindows(bool enable) {
    // Iterates a copy, so a window added or removed while one is being enabled cannot disturb the
    // loop.
    const std::vector<HWND> windows = m_windows;
    for (const HWND window : windows) EnableHostWindow(window, enable);
    return static_cast<int>(windows.size());
}

}  // namespace kit
