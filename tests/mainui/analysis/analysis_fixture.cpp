/*
 * Provides fakes and helpers that drive the add dialog in a test. The held reader, the stoppable
 * converter and the test all share one WorkerGate, whose mutex and condition variable guard its
 * counters. The reader counts its arrivals and blocks until Allow raises the allowance. The
 * converter marks itself converting and blocks until Stop is called. AnalysisDialog moves HOME and
 * the XDG folders into its temp folder and routes requests and services through the gate, while
 * the free helpers read and poke the dialog's window.
 */
#include "tests/mainui/analysis/analysis_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/cache_import/vo_video_analy.h"
#include "kit/ctrl/sprogress.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace analysistest {

using namespace kit;
using namespace std::chrono_literals;

namespace {

// Every wait in the fakes gives up after this long, so a test whose dialog never lets a path
// through or never stops fails instead of hanging.
constexpr auto kSafety = 20s;

}  // namespace

class StoppableConverter final : public IVoVideoAnaly {
public:
    explicit StoppableConverter(std::shared_ptr<WorkerGate> gate) : m_gate(std::move(gate)) {}

    // Reports 50 of 100 before taking the lock, then raises m_converting and notifies so
    // WaitConverting returns. It waits until Stop or kSafety and returns false either way.
    bool Convert(const wchar_t*, const wchar_t*) override {
        if (m_callBack) m_callBack->OnProgress(50, 100);
        std::unique_lock<std::mutex> lock(m_gate->m_mutex);
        m_gate->m_converting = true;
        m_gate->m_changed.notify_all();
        m_gate->m_changed.wait_for(lock, kSafety, [&] { return m_stopped; });
        m_gate->m_converting = false;
        return false;
    }
    // Counts every call, so Stops shows how often the dialog stopped a conversion, and wakes a
    // waiting Convert.
    void Stop() override {
        const std::lock_guard<std::mutex> lock(m_gate->m_mutex);
        m_stopped = true;
        ++m_gate->m_stops;
        m_gate->m_changed.notify_all();
    }
    void SetCallBack(IVoAnalyCallBack* callBack) override { m_callBack = callBack; }

private:
    std::shared_ptr<WorkerGate> m_gate;
    IVoAnalyCallBack* m_callBack = nullptr;
    bool m_stopped = false;  // guarded by the gate's mutex
};

// Each call takes the next index, with the first call getting 1, and waits until m_allowed reaches
// it. For example, after Allow(2) the first two calls pass and the third waits. On timeout it
// still returns the usable facts.
std::unique_ptr<MCMediaInfo> WorkerGate::OpenHeld(const std::string& utf8Path) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const int index = ++m_arrived;
    m_changed.notify_all();
    m_changed.wait_for(lock, kSafety, [&] { return m_allowed >= index; });
    return UsableInfo(utf8Path);
}

// The path is the UTF-8 argument widened; every other fact is fixed, whatever the path names.
std::unique_ptr<MCMediaInfo> UsableInfo(const std::string& utf8Path) {
    auto info = std::make_unique<MCMediaInfo>();
    info->path = platform::Utf8ToWide(utf8Path);
    info->formatName = L"mov,mp4,m4a,3gp,3g2,mj2";
    info->duration = 10.0;
    info->hasVideo = true;
    info->hasAudio = true;
    info->video.width = 640;
    info->video.height = 360;
    info->video.bitRate = 2000;
    info->audio.bitRate = 128;
    info->audio.channels = 2;
    return info;
}

// Allowances add up: Allow(1) twice lets two paths through, the same as Allow(2).
void WorkerGate::Allow(int n) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_allowed += n;
    m_changed.notify_all();
}

// False when kSafety passes before the n-th arrival.
bool WorkerGate::WaitArrived(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kSafety, [&] { return m_arrived >= n; });
}

bool WorkerGate::WaitConverting() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kSafety, [&] { return m_converting; });
}

int WorkerGate::Stops() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

// The path is recorded under the lock, but the engine's reader is called after the lock is
// released, so a slow open does not block the test's other gate calls.
std::unique_ptr<MCMediaInfo> WorkerGate::OpenLogged(const std::string& utf8Path) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_opened.push_back(utf8Path);
    }
    return AnalyServices::Engine().openMedia(utf8Path);
}

std::vector<std::string> WorkerGate::Opened() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

// Settings, data, config and cache written by the dialog land under the test's own home; setenv
// with 1 overwrites any existing value.
AnalysisDialog::AnalysisDialog() {
    const std::string home = temp.File("home");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(temp.File("src"));
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
}

AnalysisDialog::~AnalysisDialog() = default;

AnalyFileRequest AnalysisDialog::HeldRequest(std::vector<std::wstring> paths) {
    AnalyFileRequest request;
    request.paths = std::move(paths);
    // The lambda holds its own shared_ptr, so the gate stays alive for as long as the request's
    // services do.
    auto held = gate;
    request.services.openMedia = [held](const std::string& path) { return held->OpenHeld(path); };
    request.services.checkSource = false;  // the paths are made up
    // One path after another, in the order the gate lets them through.
    request.threads = 1;
    request.makeThumbnail = [](const std::wstring&) { return SAutoRefPtr<IBitmap>(); };
    return request;
}

AnalyServices AnalysisDialog::LoggedServices() {
    AnalyServices services = AnalyServices::Engine();
    auto logged = gate;
    services.openMedia = [logged](const std::string& path) { return logged->OpenLogged(path); };
    // Each converter made shares the logged gate, and the deleter matches the plain new.
    services.createConverter = [logged] {
        return AnalyServices::ConverterPtr(new StoppableConverter(logged),
                                           [](IVoVideoAnaly* c) { delete c; });
    };
    return services;
}

// overwrite_existing lets a test call this twice with the same name.
std::wstring AnalysisDialog::Medium(const std::string& medium, const std::string& name) const {
    const std::string path = temp.File("src/" + name);
    std::filesystem::copy_file(fhtest::MediaPath(medium), path,
                               std::filesystem::copy_options::overwrite_existing);
    return platform::Utf8ToWide(path);
}

std::wstring AnalysisDialog::Stub(const std::string& name) const {
    const std::string path = temp.File("src/" + name);
    // The temporary stream writes and closes within this statement, so the file is complete on
    // return.
    std::ofstream(path) << "not media";
    return platform::Utf8ToWide(path);
}

// The script runs while DoModal is inside its loop; a run that ends without a result gives -1.
int AnalysisDialog::Run(SDlgAnalyFile& dlg, const std::function<void()>& script) {
    const kittest::qt::ModalOutcome outcome = kittest::qt::RunModal(
        [&] { return static_cast<int>(dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow())); },
        script, 30000);
    EXPECT_FALSE(outcome.timedOut);
    return outcome.result.value_or(-1);
}

// "?" stands for a missing window, so a wrong name fails the comparison instead of crashing.
std::wstring TextOf(const SHostWnd& host, const wchar_t* name) {
    const SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"?";
}

// -1 when there is no bar, never a valid value.
int BarOf(const SHostWnd& host) {
    auto* bar = host.FindChildByName2<SProgress>(L"progress_analy");
    return bar ? bar->GetValue() : -1;
}

void Tick(SHostWnd& host) {
    host.SendMessage(WM_TIMER, SDlgAnalyFile::TIMER_ANALY_TICK);
}

// Depth-first search from the root, where an invisible window is skipped together with its
// children; the first match is clicked, and the test fails if there is none.
void ClickClose(const SHostWnd& host, const wchar_t* className) {
    std::vector<const SWindow*> pending{host.GetRoot()};
    while (!pending.empty()) {
        const SWindow* w = pending.back();
        pending.pop_back();
        if (!w->IsVisible(TRUE)) continue;
        if (w->GetName() == L"btn_close" && std::wstring(w->GetObjectClass()) == className) {
            kittest::qt::Click(host.GetHwnd(), w->GetWindowRect().CenterPoint());
            return;
        }
        for (const SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling())
            pending.push_back(c);
    }
    ADD_FAILURE() << "no visible btn_close of class " << platform::WideToUtf8(className);
}

}  // namespace analysistest
