/*
 * Accepts every drag as a link and, on a drop, passes the carried file list to the handler if one
 * is still set.
 */
#include "mainui/intake/file_drop_target.h"

using namespace kit;

HRESULT CDropTarget::DragEnter(const SDragData&, DWORD, CPoint, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, CPoint, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    return S_OK;
}

HRESULT CDropTarget::Drop(const SDragData& data, DWORD, CPoint, DWORD* effect) {
    // A drop without files reports no effect and S_FALSE, and the handler is not called.
    if (!data.HasFiles()) {
        if (effect) *effect = DROPEFFECT_NONE;
        return S_FALSE;
    }
    if (m_handler) m_handler->OnDropFiles(data.files);
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}
