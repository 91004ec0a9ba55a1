/*
 * Shows the preferences dialog modally. Only on IDOK does it save the three values, then it passes
 * the saved job count to the callback when one is given.
 */
#include "mainui/settings/edit_common_set.h"

#include "mainui/settings/dlg_common_set.h"
#include "uiext/dialog/mgr_dlg_recall.h"

kit::INT_PTR EditCommonSet(OutParamManager& settings,
                           const std::function<void(int32_t)>& setMissionLimit) {
    SDlgCommonSet dlg(settings);
    const kit::INT_PTR result = dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
    if (result != kit::IDOK) return result;
    settings.SaveCommonSet(dlg.GetCreateDir(), dlg.GetHwConfig(), dlg.GetMissionNum());
    if (setMissionLimit) setMissionLimit(settings.missionnum);
    return result;
}
