#pragma once

// The end of the UI thread's user interface, and the modal runs it ends.
//
// A stop (a signal, a logout) must end the program whatever modal run holds
// the thread: the kit's own loops (dialogs, menus) end on the quit request,
// but a run the kit does not drive (a Qt picker's or box's exec) would hold
// the quit until the user answers it. Such a run registers its end while it
// runs:
//
//   SModalRun run([&dialog] { dialog.reject(); });
//   if (run.Refused()) return {};   // the UI has ended: nothing opens
//   dialog.exec();
//
// EndModalRuns(code) ends every registered run, the innermost first, and
// posts the quit request with `code`; from then on no modal run opens: a
// kit dialog or menu asked for returns at once (a dialog with `code`), a
// registered run is refused. UI thread only.

#include <functional>

namespace kit {

class SModalRun {
public:
    // `end` makes the run return soon; it is called at most once, on the UI
    // thread, while the object lives.
    explicit SModalRun(std::function<void()> end);
    ~SModalRun();
    SModalRun(const SModalRun&) = delete;
    SModalRun& operator=(const SModalRun&) = delete;

    // The UI had ended before the run: it must not start.
    bool Refused() const { return m_refused; }

private:
    friend void EndModalRuns(int code);

    std::function<void()> m_end;
    bool m_refused = false;
};

// Ends every modal run and the thread's loops with `code` (see above). Later
// calls do nothing.
void EndModalRuns(int code);
// Whether EndModalRuns was called, and its code.
bool ModalRunsEnded();
int ModalRunsEndCode();
// For tests that end the UI more than once in one process.
void AllowModalRunsAgain();

}  // namespace kit
