#pragma once

// The registry of open modal dialogs and of the top-level windows kept
// disabled while any of them is open (the main window, the tray icon's
// window). Dialogs are kept in opening order: ending one also ends, with
// result 100, every dialog opened after it (last first), and when the last
// dialog is gone the registered windows are enabled again. It also names
// the owner of the next dialog: the last open dialog that is visible and not
// minimised, else the last such registered window, else the desktop.
// One process-wide instance, UI thread only.

#include <vector>

#include "kit/core/winshim.h"

namespace kit {

// The result of a dialog ended by the registry.
inline constexpr int IDRECALL = 100;

// What the registry knows of an open dialog (SDlgBase implements it).
class IDlgRecall {
public:
    // Ends the dialog with 100; returns 100.
    virtual int Recall() = 0;
    virtual HWND GetRecallHwnd() = 0;

protected:
    ~IDlgRecall() = default;
};

// The desktop: the owner of a dialog when no window qualifies. No window
// message reaches it.
HWND GetDesktopWindow();

class CMgrDlgRecall {
public:
    static CMgrDlgRecall& Instance();

    HWND GetOwnerWindow() const;

    // Appends the dialog and disables the registered windows; 101.
    int Push(IDlgRecall* dlg);
    // Mode 0 (the default) also recalls the dialogs opened after it, mode 1
    // takes it alone; with no dialog left the registered windows are
    // enabled. 100; a dialog not in the list changes nothing.
    int Remove(IDlgRecall* dlg);
    int RemoveWithMode(IDlgRecall* dlg, int mode);
    // Recalls every open dialog, last first; 100 when none was open, else
    // 101.
    int RecallAll();
    bool IsEmpty() const { return m_dialogs.empty(); }
    int GetCount() const { return static_cast<int>(m_dialogs.size()); }
    bool Contains(const IDlgRecall* dlg) const;

    // Registers the window (appended, or first) unless it is there; it is
    // disabled at once while a dialog is open.
    void AddWindow(HWND window, bool append);
    // Enables and unregisters it.
    void RemoveWindow(HWND window);
    bool IsRegisteredWindow(HWND window) const;
    // EnableWindow on every registered window; their count.
    int EnableWindows(bool enable);
    const std::vector<HWND>& GetWindows() const { return m_windows; }

private:
    CMgrDlgRecall() = default;

    int m_removeMode = 0;
    std::vector<IDlgRecall*> m_dialogs;
    std::vector<HWND> m_windows;
};

// Window state through the kit's host windows; a handle that is no host
// window counts as hidden, and enabling it does nothing.
bool IsShownNormally(HWND window);
void EnableHostWindow(HWND window, bool enable);

}  // namespace kit
