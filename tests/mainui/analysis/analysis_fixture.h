#pragma once

// The add dialog as a real window on the offscreen platform, over the
// program's resources and English packs, in a private home (the "temp" and
// "cache" work folders are the test's own). Fakes of the analysis'
// services let a test hold the worker at a path of its choosing: a media
// reader that waits at a gate, and a cache converter that reports half its
// work and then waits for the dialog's stop.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/rows/item_analyzer.h"
#include "kit/host/shost_wnd.h"
#include "mainui/analysis/dlg_analy_file.h"
#include "support/test_media.h"
#include "tests/mainui/settings/settings_fixture.h"

namespace analysistest {

// Media facts of a usable 640 x 360 video with sound.
std::unique_ptr<MCMediaInfo> UsableInfo(const std::string& utf8Path);

// What the fakes of one test share with it.
class WorkerGate {
public:
    // Media facts of a usable 640 x 360 video, once the gate lets the
    // worker's next path through.
    std::unique_ptr<MCMediaInfo> OpenHeld(const std::string& utf8Path);
    // Lets `n` more paths through the media reader.
    void Allow(int n);
    // True once the worker waits at (or went past) the `n`-th path.
    bool WaitArrived(int n);

    // True once a cache conversion (which reports 50 of 100 and waits
    // until it is stopped) runs.
    bool WaitConverting();
    int Stops();
    // The UTF-8 paths the real reader was asked for, in order.
    std::unique_ptr<MCMediaInfo> OpenLogged(const std::string& utf8Path);
    std::vector<std::string> Opened();

private:
    friend class StoppableConverter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_allowed = 0;
    bool m_converting = false;
    int m_stops = 0;
    std::vector<std::string> m_opened;
};

class AnalysisDialog : public settingstest::SettingsDialogs {
protected:
    AnalysisDialog();
    ~AnalysisDialog() override;

    // Every path waits at the gate, one after another; nothing is cut.
    AnalyFileRequest HeldRequest(std::vector<std::wstring> paths);
    // The engine's reader (logged) and the stoppable converter; real thumbnails.
    AnalyServices LoggedServices();
    // A copy of a generated medium in the test's folder.
    std::wstring Medium(const std::string& medium, const std::string& name) const;
    // A file of a few bytes in the test's folder.
    std::wstring Stub(const std::string& name) const;

    // Runs the dialog modally; the script plays the user inside the run.
    int Run(
        SDlgAnalyFile& dlg, const std::function<void()>& script = [] {});

    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    fhtest::TempDir temp;
};

// The visible text of the named window.
std::wstring TextOf(const kit::SHostWnd& host, const wchar_t* name);
// The value of "progress_analy".
int BarOf(const kit::SHostWnd& host);
// Sends the counter's tick as its timer would.
void Tick(kit::SHostWnd& host);
// The visible window named "btn_close" of that XML class ("imgbtn": the
// caption's close button; "button": Cancel), clicked at its centre.
void ClickClose(const kit::SHostWnd& host, const wchar_t* className);

}  // namespace analysistest
