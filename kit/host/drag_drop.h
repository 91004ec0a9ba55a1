#pragma once

// Files dragged onto a host window. A host keeps one dispatcher for its
// tree: windows register a drop target (ISwndContainer::RegisterDragDrop),
// and each drag event goes to the deepest registered window under the
// pointer (the window there, else its nearest registered ancestor). Moving
// onto another registered window leaves the old target (DragLeave) and
// enters the new one (DragEnter). A registration holds a reference to its
// target and ends with RevokeDragDrop or when the window is destroyed.
//
// The window system's drags arrive through HostDragEvent (the Qt host
// widget converts its drag events; tests call it directly). A disabled
// host takes no drops, as it takes no other input.

#include <map>
#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/core/obj_ref.h"

namespace kit {

class SWindow;

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;

// What a drag carries: its local files and folders, in the order given.
// A drag of anything else (text, web links) carries none.
struct SDragData {
    std::vector<std::wstring> files;
    bool HasFiles() const { return !files.empty(); }
};

// A window's drop target. Points are in the host's client coordinates,
// `keyState` holds the MK_* bits. Enter and Over set `*effect` to what a
// drop would do there (DROPEFFECT_NONE refuses); Drop sets what it did.
class IDropTarget : public IObjRef {
public:
    virtual HRESULT DragEnter(const SDragData& data, DWORD keyState, CPoint pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, CPoint pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(const SDragData& data, DWORD keyState, CPoint pt, DWORD* effect) = 0;
};

// The registrations of one window tree and the drag in progress over it.
class SDropTargetDispatcher {
public:
    SDropTargetDispatcher() = default;
    ~SDropTargetDispatcher();
    SDropTargetDispatcher(const SDropTargetDispatcher&) = delete;
    SDropTargetDispatcher& operator=(const SDropTargetDispatcher&) = delete;

    // Replaces an earlier registration of the window; false for 0 or null.
    bool Register(SWND swnd, IDropTarget* target);
    // The window's target leaves a drag it is in; false when not registered.
    bool Revoke(SWND swnd);
    bool IsRegistered(SWND swnd) const { return m_targets.count(swnd) != 0; }
    size_t Count() const { return m_targets.size(); }
    // Leaves any drag and lets every registration go.
    void Clear();

    // The events of a drag over the tree of `root`; the result is the effect
    // the current target answered, DROPEFFECT_NONE where none is registered.
    DWORD DragEnter(SWindow* root, const SDragData& data, DWORD keyState, CPoint pt);
    DWORD DragOver(SWindow* root, DWORD keyState, CPoint pt);
    void DragLeave();
    // A drop without an earlier DragEnter enters first.
    DWORD Drop(SWindow* root, const SDragData& data, DWORD keyState, CPoint pt);
    // The window whose target has the drag now, or 0.
    SWND CurrentTarget() const { return m_current; }

private:
    SWND TargetAt(SWindow* root, CPoint pt) const;
    // Moves the drag to the target at `pt`; the effect of its enter or over.
    DWORD Track(SWindow* root, DWORD keyState, CPoint pt);

    std::map<SWND, SAutoRefPtr<IDropTarget>> m_targets;
    SWND m_current = 0;
    bool m_dragging = false;
    SDragData m_data;
};

enum class DragPhase { Enter, Over, Leave, Drop };

// A drag event of the window system at a point of a host (client
// coordinates), routed through the host's dispatcher. UI thread only.
// Returns the effect; DROPEFFECT_NONE for a handle that is no live, enabled
// host.
DWORD HostDragEvent(HWND host, DragPhase phase, const SDragData& data, CPoint pt,
                    DWORD keyState = 0);
// Enter and drop at one point, as a quick drag does.
DWORD DropFilesOnHost(HWND host, const std::vector<std::wstring>& files, CPoint pt,
                      DWORD keyState = 0);

}  // namespace kit
