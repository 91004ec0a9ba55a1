/*
 * Builds the add dialog in fixed states for rendering. Open fills a request with made-up paths
 * whose reader is Gate::Open, then creates the dialog and initialises it. HeldAt lets the earlier
 * paths through, waits until the worker reaches the chosen one, and sends a tick so the dialog
 * shows it. OpenDone then releases the last path and sends the done timer. GalleryDialog opens the
 * gate when destroyed.
 */
#include "tests/mainui/analysis/analysis_gallery.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace analysisgallery {

using namespace kit;

namespace {

// Cycled by index: with five paths, the fifth (index 4) is "Birthday party.mov" again, under
// folder 4.
const wchar_t* const kNames[] = {
    L"Birthday party.mov",
    L"Concert in the park.mkv",
    L"Interview take 3.mp4",
    L"Summer holiday by the lake, first afternoon with the whole family.mp4",
};

// Holds the worker at a path until that path is let through.
class Gate {
public:
    // Works like WorkerGate::OpenHeld with a 30-second limit, but reports a 1280 x 720 video
    // without sound.
    std::unique_ptr<MCMediaInfo> Open(const std::string& utf8Path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int index = ++m_arrived;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_allowed >= index; });
        auto info = std::make_unique<MCMediaInfo>();
        info->path = platform::Utf8ToWide(utf8Path);
        info->duration = 10.0;
        info->hasVideo = true;
        info->video.width = 1280;
        info->video.height = 720;
        info->video.bitRate = 3000;
        return info;
    }
    void Allow(int n) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed += n;
        m_changed.notify_all();
    }
    bool WaitArrived(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_arrived >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_allowed = 0;
};

// Lets the worker finish before the dialog joins it.
class GalleryDialog final : public SDlgAnalyFile {
public:
    GalleryDialog(AnalyFileRequest request, std::shared_ptr<Gate> gate)
        : SDlgAnalyFile(std::move(request)), m_gate(std::move(gate)) {}
    // The derived destructor runs before the base's, so a worker still waiting at the gate is let
    // through 1 << 20 (1048576) more paths.
    ~GalleryDialog() override { m_gate->Allow(1 << 20); }

private:
    std::shared_ptr<Gate> m_gate;
};

// Returns null when the window cannot be created; the zero size leaves sizing to the dialog.
std::unique_ptr<GalleryDialog> Open(int count, const std::shared_ptr<Gate>& gate) {
    AnalyFileRequest request;
    for (int i = 0; i < count; ++i) {
        request.paths.push_back(L"/home/user/Videos/" + std::to_wstring(i) + L"/" +
                                std::wstring(kNames[i % std::size(kNames)]));
    }
    request.services.openMedia = [gate](const std::string& path) { return gate->Open(path); };
    request.threads = 1;                   // the gate lets paths through one after another
    request.services.checkSource = false;  // the paths are made up
    request.makeThumbnail = [](const std::wstring&) { return SAutoRefPtr<IBitmap>(); };
    auto dlg = std::make_unique<GalleryDialog>(std::move(request), gate);
    if (!dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return nullptr;
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    return dlg;
}

}  // namespace

// With at 8 of 20, Allow(7) lets paths 1 to 7 through, the wait lasts until path 8 arrives, and
// the tick shows "08/20". With at 1, Allow(0) lets nothing through. The result of WaitArrived is
// not checked.
static std::unique_ptr<GalleryDialog> HeldAt(int at, int count, const std::shared_ptr<Gate>& gate) {
    std::unique_ptr<GalleryDialog> dlg = Open(count, gate);
    if (!dlg) return nullptr;
    gate->Allow(at - 1);
    gate->WaitArrived(at);
    dlg->SendMessage(WM_TIMER, SDlgAnalyFile::TIMER_ANALY_TICK);
    return dlg;
}

std::unique_ptr<SDlgAnalyFile> OpenAnalysing(int at, int count) {
    return HeldAt(at, count, std::make_shared<Gate>());
}

// Holding at the last path first means the counter already reads count of count before the done
// timer fills the bar.
std::unique_ptr<SDlgAnalyFile> OpenDone(int count) {
    auto gate = std::make_shared<Gate>();
    std::unique_ptr<GalleryDialog> dlg = HeldAt(count, count, gate);
    if (!dlg) return nullptr;
    // The last path goes through; the end joins the worker and fills the bar.
    gate->Allow(1);
    dlg->SendMessage(WM_TIMER, SDlgAnalyFile::TIMER_ANALY_DONE);
    return dlg;
}

}  // namespace analysisgallery
