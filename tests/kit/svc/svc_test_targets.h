/*
 * A drop target that records every drag call it gets into a shared log, for the drop tests. Each
 * entry keeps the target's name, the call, the point and any files. Sequence flattens the log into
 * "name:call" strings for comparing whole orders. Drop refuses when the data holds no files.
 */
#pragma once

// A drop target that records the drag events it gets, for the drop tests on
// the fake and the Qt backend.

#include <string>
#include <vector>

#include "kit/host/drag_drop.h"

namespace svctest {

struct DragLog {
    struct Entry {
        std::wstring who;
        std::string what;  // "enter", "over", "leave", "drop"
        kit::CPoint pt;
        std::vector<std::wstring> files;
    };
    std::vector<Entry> entries;

    // Each wide character is cast to char, so names read right only when they are ASCII, as the
    // tests' names are.
    std::vector<std::string> Sequence() const {
        std::vector<std::string> out;
        for (const Entry& e : entries) {
            out.push_back(std::string(e.who.begin(), e.who.end()) + ":" + e.what);
        }
        return out;
    }
};

class RecordingDropTarget : public kit::TObjRefImpl<kit::IDropTarget> {
public:
    // If given, the flag is set in the destructor, so a test can tell when the last reference was
    // released.
    RecordingDropTarget(std::wstring name, DragLog& log, bool* destroyed = nullptr)
        : m_name(std::move(name)), m_log(log), m_destroyed(destroyed) {}
    ~RecordingDropTarget() override {
        if (m_destroyed) *m_destroyed = true;
    }

    // What the target answers.
    kit::DWORD effect = kit::DROPEFFECT_LINK;

    kit::HRESULT DragEnter(const kit::SDragData& data, kit::DWORD, kit::CPoint pt,
                           kit::DWORD* out) override {
        m_log.entries.push_back({m_name, "enter", pt, data.files});
        *out = effect;
        return kit::S_OK;
    }
    // DragOver gets no data, so its entry records no files.
    kit::HRESULT DragOver(kit::DWORD, kit::CPoint pt, kit::DWORD* out) override {
        m_log.entries.push_back({m_name, "over", pt, {}});
        *out = effect;
        return kit::S_OK;
    }
    kit::HRESULT DragLeave() override {
        // Leave has no point, so its entry keeps a default one.
        m_log.entries.push_back({m_name, "leave", {}, {}});
        return kit::S_OK;
    }
    kit::HRESULT Drop(const kit::SDragData& data, kit::DWORD, kit::CPoint pt,
                      kit::DWORD* out) override {
        m_log.entries.push_back({m_name, "drop", pt, data.files});
        *out = data.HasFiles() ? effect : kit::DROPEFFECT_NONE;
        return data.HasFiles() ? kit::S_OK : kit::S_FALSE;
    }

private:
    std::wstring m_name;
    DragLog& m_log;
    bool* m_destroyed;
};

// A new target (the caller owns the one reference it starts with).
inline kit::SAutoRefPtr<RecordingDropTarget> MakeTarget(const std::wstring& name, DragLog& log,
                                                        bool* destroyed = nullptr) {
    // Adopt takes the new object's initial reference without adding one, so the returned pointer
    // is the only owner.
    return kit::SAutoRefPtr<RecordingDropTarget>::Adopt(
        new RecordingDropTarget(name, log, destroyed));
}

}  // namespace svctest
