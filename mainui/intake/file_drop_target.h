#pragma once

// CDropTarget: the main window's drop target. It takes any drag (a link
// drop) and hands the files of a drop to its handler; a drop that carries
// no local files is refused and reaches nobody.

#include <string>
#include <vector>

#include "kit/core/obj_ref.h"
#include "kit/host/drag_drop.h"

class IFileDropHandler {
public:
    // The dropped files and folders, in the order the drag gave them.
    virtual void OnDropFiles(const std::vector<std::wstring>& paths) = 0;

protected:
    ~IFileDropHandler() = default;
};

class CDropTarget : public kit::TObjRefImpl<kit::IDropTarget> {
public:
    // `handler` (not owned) must outlive the registrations, or be cleared.
    explicit CDropTarget(IFileDropHandler* handler) : m_handler(handler) {}
    void ClearHandler() { m_handler = nullptr; }

    kit::HRESULT DragEnter(const kit::SDragData& data, kit::DWORD keyState, kit::CPoint pt,
                           kit::DWORD* effect) override;
    kit::HRESULT DragOver(kit::DWORD keyState, kit::CPoint pt, kit::DWORD* effect) override;
    kit::HRESULT DragLeave() override;
    kit::HRESULT Drop(const kit::SDragData& data, kit::DWORD keyState, kit::CPoint pt,
                      kit::DWORD* effect) override;

private:
    IFileDropHandler* m_handler;
};
