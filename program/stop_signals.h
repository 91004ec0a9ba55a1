#pragma once

// SIGINT, SIGTERM and SIGHUP end the windowed program as its exit does,
// without the question: the running jobs stop as by the stop button (their
// work files go, no half file appears under a real output name), every
// modal run open (a picker, a box, a dialog, a menu) ends and none opens
// after (kit/msg/modal_runs.h), then the
// main loop ends with 128 + the signal's number, the shell's convention for
// a program ended by a signal. The settings are written and the work
// folders emptied on the way out as after any exit.
//
// The signals are caught once, at the start, and stay caught until the
// process ends: a desktop's logout sends SIGTERM and SIGHUP together, and
// a second signal must not cut the shut-down short. Only the first one
// counts; later ones change nothing. A signal ignored at start (nohup, a
// script's background job) stays ignored. The handler only writes the
// first signal's number into a pipe; the UI thread reads it through a
// socket notifier and does the work there.

#include <functional>
#include <memory>

class CMainDlg;
class QSocketNotifier;

// Takes over the stop signals for the rest of the process; later calls do
// nothing. Until HoldStopSignals, a signal ends the process at once with
// 128 + its number: nothing has been written yet.
void CatchStopSignals();
// From now on the first signal waits for a StopSignals to take it.
void HoldStopSignals();
// The first stop signal caught; 0 while none came.
int FirstStopSignal();

class StopSignals {
public:
    // `onSignal` runs on the UI thread, once, with the first signal's number,
    // also for one caught before the object was made. One object at a time:
    // a second one takes nothing.
    explicit StopSignals(std::function<void(int signal)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Stops `mainDlg`'s jobs and ends the application's loop on the first stop
// signal, while the returned object lives.
std::unique_ptr<StopSignals> StopOnSignals(CMainDlg& mainDlg);
