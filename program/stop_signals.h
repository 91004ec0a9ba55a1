#pragma once

// SIGINT, SIGTERM and SIGHUP end the windowed program as its exit does,
// without the question: the running jobs stop as by the stop button (their
// work files go, no half file appears under a real output name), then the
// main loop ends with 128 + the signal's number, the shell's convention for
// a program ended by a signal. The settings are written and the work
// folders emptied on the way out as after any exit.
//
// The handler only writes the signal's number into a pipe; the UI thread
// reads it through a socket notifier and does the work there.

#include <functional>
#include <memory>

class CMainDlg;
class QSocketNotifier;

class StopSignals {
public:
    // `onSignal` runs on the UI thread with the signal's number. Takes over
    // SIGINT, SIGTERM and SIGHUP until the object goes; the handlers before
    // it are put back then, so a second signal during the shut-down ends the
    // program at once (its work files go at the next start). One object at
    // a time: a second one takes nothing over.
    explicit StopSignals(std::function<void(int signal)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Stops `mainDlg`'s jobs and ends the application's loop on SIGINT, SIGTERM
// and SIGHUP, while the returned object lives.
std::unique_ptr<StopSignals> StopOnSignals(CMainDlg& mainDlg);
