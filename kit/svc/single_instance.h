#pragma once

// The single-instance guard's raise request, carried to the UI thread.
// When a later copy of the program starts, the guard
// (base/system/single_exe.h) calls its handler on its own listener thread;
// the handler installed here posts the request to a hidden window of the UI
// thread, which restores and raises the main window there (the raise
// function, RaiseWindow of base/system/window_helpers.h unless one is
// given). The files a later copy hands over reach the files function there
// first. A raise is answered at once: raised when a main window is set and
// alive, starting before the first one is set, not raised once it has gone.
// Files are answered "raised" only once the UI thread has given them to the
// files function, however long the UI thread is held elsewhere: the later
// copy is told meanwhile that they still wait. Once the window is gone or
// ends (SetMainWindow(nullptr)), or the later copy has gone, files not taken
// yet are withdrawn and answered "not raised", so a later copy never
// reports files taken that were not.
//
//   auto raise = std::make_unique<kit::SSingleInstanceRaise>(guard, nullptr, raiseFn);
//   if (!guard.Check()) return HandOver(guard);  // a later copy
//   raise->SetMainWindow(mainDlg.GetHwnd());
//   raise->SetFilesFn(openFiles);
//   app.Run(mainDlg.GetHwnd());
//   raise->SetMainWindow(nullptr);  // gone: later copies are told so
//   raise->SetFilesFn({});

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/geometry.h"

namespace ShareCode {
class CSingleExe;
}

namespace kit {

class SSingleInstanceRaise {
public:
    // Runs on the UI thread with the main window.
    using RaiseFn = std::function<void(HWND mainWnd)>;
    // Runs on the UI thread with the files a later copy handed over.
    using FilesFn = std::function<void(std::vector<std::wstring> files)>;

    // Create on the UI thread. `raise` defaults to RaiseWindow.
    SSingleInstanceRaise(ShareCode::CSingleExe& guard, HWND mainWnd, RaiseFn raise = {});
    // Removes the guard's handler; requests after that are answered "not
    // raised".
    ~SSingleInstanceRaise();
    SSingleInstanceRaise(const SSingleInstanceRaise&) = delete;
    SSingleInstanceRaise& operator=(const SSingleInstanceRaise&) = delete;

    // The window to raise (null: none yet, or none any more once one was
    // set); any thread.
    void SetMainWindow(HWND mainWnd);
    // Where handed-over files go (UI thread); without one they are dropped.
    void SetFilesFn(FilesFn onFiles);
    HWND GetMainWindow() const;

private:
    struct State;
    ShareCode::CSingleExe& m_guard;
    std::shared_ptr<State> m_state;
};

}  // namespace kit
