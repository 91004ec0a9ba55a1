/*
 * Shows a TipRequest through SDlgTipChina: title, captions and lines in order, then DoModal's
 * result as an int.
 */
#include "uiext/tip/tip_request.h"

#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

int ShowTipRequest(const TipRequest& request) {
    kit::SDlgTipChina dlg(request.title, request.okText, request.noText);
    for (const std::wstring& line : request.lines) dlg.AddLine(line);
    return static_cast<int>(dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow()));
}
