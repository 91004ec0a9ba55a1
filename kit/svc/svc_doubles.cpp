/*
 * Scripted message boxes and file pickers, plus recording tray icons and shell openers, for tests.
 * Each one appends its arguments to its public `calls` and answers at once. Boxes and pickers pop
 * their answers first-in, first-out. A tray icon shares its State with the factory through a
 * shared_ptr, so Icons() still shows what the icon was told after it is destroyed. Simulate posts
 * the notify message recorded in that State.
 */
#include "kit/svc/svc_doubles.h"

#include "kit/gfx/bitmap.h"
#include "kit/msg/native_window.h"
#include "kit/svc/message_box.h"

namespace kit {

int SScriptedMessageBoxes::Show(HWND owner, const std::wstring& text, const std::wstring& caption,
                                UINT type) {
    calls.push_back({owner, text, caption, type});
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // With no scripted answer left, the default-button bits pick the button. For example, MB_YESNO
    // | MB_DEFBUTTON2 gives index 0x100 >> 8 = 1, the second id ButtonsOf lists; an index past the
    // list falls back to the first.
    const std::vector<int> buttons = SMessageBox::ButtonsOf(type);
    const size_t index = (type & MB_DEFMASK) >> 8;
    return buttons.at(index < buttons.size() ? index : 0);
}

std::vector<std::wstring> SScriptedFileDialogs::OpenFiles(HWND owner, const FileFilterList& filters,
                                                          bool multiSelect,
                                                          const std::wstring& startFolder) {
    // Both pickers record into one list and pop one shared queue, so answers are used in call
    // order whichever picker asks.
    calls.push_back({false, owner, filters, multiSelect, startFolder});
    if (m_answers.empty()) return {};
    std::vector<std::wstring> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

std::vector<std::wstring> SScriptedFileDialogs::OpenFolders(HWND owner, bool multiSelect,
                                                            const std::wstring& startFolder) {
    calls.push_back({true, owner, {}, multiSelect, startFolder});
    if (m_answers.empty()) return {};
    std::vector<std::wstring> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

namespace {

class RecordingTrayIcon final : public ITrayIcon {
public:
    RecordingTrayIcon(std::shared_ptr<SRecordingTrayIcons::State> state, bool available)
        : m_state(std::move(state)), m_available(available) {}
    // Marks the shared State so Simulate refuses this icon once it is gone.
    ~RecordingTrayIcon() override {
        m_state->visible = false;
        m_state->destroyed = true;
    }

    bool IsAvailable() const override { return m_available; }
    void SetIcon(const IBitmap* icon) override {
        m_state->iconSize = icon ? icon->Size() : CSize();
    }
    void SetToolTip(const std::wstring& tip) override { m_state->tip = tip; }
    void SetNotify(HWND owner, UINT message, UINT id) override {
        m_state->owner = owner;
        m_state->message = message;
        m_state->id = id;
    }
    bool Show() override {
        if (!m_available) return false;
        m_state->visible = true;
        ++m_state->shows;
        return true;
    }
    void Hide() override { m_state->visible = false; }
    bool IsVisible() const override { return m_state->visible; }

private:
    std::shared_ptr<SRecordingTrayIcons::State> m_state;
    bool m_available;
};

}  // namespace

std::unique_ptr<ITrayIcon> SRecordingTrayIcons::CreateTrayIcon() {
    // Each icon's State is appended in creation order, which is the index Icons() and Simulate
    // use; the factory's availability is copied into the icon at creation.
    m_icons.push_back(std::make_shared<State>());
    return std::make_unique<RecordingTrayIcon>(m_icons.back(), m_available);
}

bool SRecordingTrayIcons::Simulate(size_t index, LPARAM what) const {
    if (index >= m_icons.size()) return false;
    const State& state = *m_icons[index];
    // Simulate needs an earlier SetNotify with an owner and a nonzero message; it posts the icon
    // id as wParam and the user action as lParam.
    if (state.destroyed || !state.visible || !state.owner || !state.message) return false;
    return PostMessage(state.owner, state.message, state.id, what);
}

bool SRecordingShell::OpenUrl(const std::wstring& url) {
    // launchSucceeds only decides targets that pass the check, and every call is recorded whether
    // refused or not.
    const bool accepted = IsOpenableUrl(url) && launchSucceeds;
    calls.push_back({Call::Kind::Url, url, accepted});
    return accepted;
}

bool SRecordingShell::OpenFolder(const std::wstring& folder) {
    const bool accepted = !folder.empty() && launchSucceeds;
    calls.push_back({Call::Kind::Folder, folder, accepted});
    return accepted;
}

bool SRecordingShell::RevealFile(const std::wstring& path) {
    const bool accepted = !path.empty() && launchSucceeds;
    calls.push_back({Call::Kind::Reveal, path, accepted});
    return accepted;
}

}  // namespace kit
