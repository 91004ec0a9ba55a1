/*
 * Routes a drag over one host's window tree to per-window drop targets. Drag events and drops go
 * to the window under the pointer, or to the nearest registered ancestor of that window. Track
 * handles a change of target by sending DragLeave to the old one and DragEnter to the new one.
 * m_current, m_dragging and m_data carry the drag between events, and the dispatcher resets them
 * when the drag leaves or drops. HostDragEvent is the way in: it finds the dispatcher through the
 * host window, then turns each drag phase into a call on that dispatcher.
 */
#include "kit/host/drag_drop.h"

#include "kit/core/ui_thread.h"
#include "kit/host/shost_wnd.h"
#include "kit/wnd/swindow.h"

namespace kit {

SDropTargetDispatcher::~SDropTargetDispatcher() {
    // Clear sends DragLeave to any current target before the registrations drop their references.
    Clear();
}

bool SDropTargetDispatcher::Register(SWND swnd, IDropTarget* target) {
    if (!swnd || !target) return false;
    // m_current is cleared so that the next Track sees a change and sends DragEnter to the new
    // target.
    if (m_current == swnd) {
        // The old target leaves; the new one enters at the next event.
        if (IDropTarget* old = m_targets[swnd].get()) old->DragLeave();
        m_current = 0;
    }
    m_targets[swnd] = target;
    return true;
}

bool SDropTargetDispatcher::Revoke(SWND swnd) {
    const auto found = m_targets.find(swnd);
    if (found == m_targets.end()) return false;
    // Kept alive until it has left the drag.
    const SAutoRefPtr<IDropTarget> target = found->second;
    m_targets.erase(found);
    if (m_current == swnd) {
        m_current = 0;
        target->DragLeave();
    }
    return true;
}

void SDropTargetDispatcher::Clear() {
    DragLeave();
    m_targets.clear();
}

SWND SDropTargetDispatcher::TargetAt(SWindow* root, CPoint pt) const {
    if (!root || m_targets.empty()) return 0;
    SWindow* w = SWindowMgr::GetWindow(root->SwndFromPoint(pt));
    // The walk goes up from the deepest window and stops at root, so ancestors outside this tree
    // are never chosen.
    for (; w; w = w->GetParent()) {
        if (m_targets.count(w->GetSwnd())) return w->GetSwnd();
        if (w == root) break;
    }
    return 0;
}

DWORD SDropTargetDispatcher::Track(SWindow* root, DWORD keyState, CPoint pt) {
    const SWND next = TargetAt(root, pt);
    DWORD effect = DROPEFFECT_NONE;
    if (next != m_current) {
        if (m_current) {
            const SAutoRefPtr<IDropTarget> old = m_targets[m_current];
            // m_current is cleared before the call, so anything that DragLeave re-enters sees no
            // current target.
            m_current = 0;
            old->DragLeave();
        }
        if (!next || !m_targets.count(next)) return DROPEFFECT_NONE;
        m_current = next;
        const SAutoRefPtr<IDropTarget> target = m_targets[next];
        if (FAILED(target->DragEnter(m_data, keyState, pt, &effect))) effect = DROPEFFECT_NONE;
        return effect;
    }
    if (!m_current) return DROPEFFECT_NONE;
    const SAutoRefPtr<IDropTarget> target = m_targets[m_current];
    if (FAILED(target->DragOver(keyState, pt, &effect))) effect = DROPEFFECT_NONE;
    return effect;
}

DWORD SDropTargetDispatcher::DragEnter(SWindow* root, const SDragData& data, DWORD keyState,
                                       CPoint pt) {
    DragLeave();
    m_dragging = true;
    m_data = data;
    return Track(root, keyState, pt);
}

DWORD SDropTargetDispatcher::DragOver(SWindow* root, DWORD keyState, CPoint pt) {
    if (!m_dragging) return DROPEFFECT_NONE;
    return Track(root, keyState, pt);
}

void SDropTargetDispatcher::DragLeave() {
    m_dragging = false;
    m_data = SDragData();
    if (!m_current) return;
    const auto found = m_targets.find(m_current);
    m_current = 0;
    if (found != m_targets.end()) {
        const SAutoRefPtr<IDropTarget> target = found->second;
        target->DragLeave();
    }
}

DWORD SDropTargetDispatcher::Drop(SWindow* root, const SDragData& data, DWORD keyState, CPoint pt) {
    if (!m_dragging) {
        DragEnter(root, data, keyState, pt);
    } else {
        // A drop that carries no files keeps the data given at DragEnter.
        if (!data.files.empty()) m_data = data;
        // Moved onto another target since the last event: that one enters.
        if (TargetAt(root, pt) != m_current) Track(root, keyState, pt);
    }
    DWORD effect = DROPEFFECT_NONE;
    if (m_current) {
        const SAutoRefPtr<IDropTarget> target = m_targets[m_current];
        const SDragData dropped = m_data;
        // Clearing m_current first means the target gets Drop, which ends its drag, and not a
        // later DragLeave.
        m_current = 0;
        if (FAILED(target->Drop(dropped, keyState, pt, &effect))) effect = DROPEFFECT_NONE;
    }
    m_dragging = false;
    m_data = SDragData();
    return effect;
}

DWORD HostDragEvent(HWND hwnd, DragPhase phase, const SDragData& data, CPoint pt, DWORD keyState) {
    KIT_ASSERT_UI_THREAD();
    SHostWnd* host = SHostWnd::FromHwnd(hwnd);
    if (!host) return DROPEFFECT_NONE;
    SDropTargetDispatcher& drops = host->GetDropTargetDispatcher();
    if (!host->IsWindowEnabled()) {
        // Any drag in progress is left, so a target never waits for a drop that will not come.
        drops.DragLeave();
        return DROPEFFECT_NONE;
    }
    switch (phase) {
        case DragPhase::Enter:
            return drops.DragEnter(host->GetRoot(), data, keyState, pt);
        case DragPhase::Over:
            return drops.DragOver(host->GetRoot(), keyState, pt);
        case DragPhase::Leave:
            drops.DragLeave();
            return DROPEFFECT_NONE;
        case DragPhase::Drop:
            return drops.Drop(host->GetRoot(), data, keyState, pt);
    }
    return DROPEFFECT_NONE;
}

DWORD DropFilesOnHost(HWND host, const std::vector<std::wstring>& files, CPoint pt,
                      DWORD keyState) {
    SDragData data;
    data.files = files;
    if (HostDragEvent(host, DragPhase::Enter, data, pt, keyState) == DROPEFFECT_NONE) {
        // A refused enter is followed by a leave, which ends the drag in the dispatcher and sends
        // DragLeave to any target that entered and then refused.
        HostDragEvent(host, DragPhase::Leave, data, pt, keyState);
        return DROPEFFECT_NONE;
    }
    return HostDragEvent(host, DragPhase::Drop, data, pt, keyState);
}

}  // namespace kit
