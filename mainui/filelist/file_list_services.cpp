/*
 * Builds the program's own FileListServices: the tip dialog, the shell's reveal-file call, the
 * engine's analysis and a row settings editor that picks its dialog by the session.
 */
#include "mainui/filelist/file_list_services.h"

#include "app/settings/out_param_manager.h"
#include "kit/svc/platform_services.h"
#include "mainui/settings/dlg_compress_set.h"
#include "mainui/settings/dlg_gif_compress.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

// Starts result.param as a copy of param, so fields a dialog does not set keep the row's values.
// Returns false when the dialog does not end with 1, and then bitrate and estimate are left as the
// caller had them.
bool EditRowSettings(int32_t session, const ItemFileList& row, const CompressParam& param,
                     int64_t recommendedBps, RowSettingsResult& result) {
    const kit::HWND owner = kit::CMgrDlgRecall::Instance().GetOwnerWindow();
    result.param = param;
    // GIF session: only level and pixscale come back, and bitrate and estimate are not touched.
    if (session == kSessionGif) {
        SDlgGifCompress dlg(param.compresslevel, param.pixscale);
        if (dlg.DoModal(owner) != 1) return false;
        result.param.compresslevel = dlg.GetCompressLevel();
        result.param.pixscale = dlg.GetPixscale();
        return true;
    }
    const ItemFileList::Facts facts = row.GetFacts();
    // The facts' rates are kbps, so they are passed as bit/s: 2500 kbps becomes 2500000.
    SDlgCompressSet dlg(param, facts.videoBitRate * 1000, recommendedBps,
                        static_cast<int>(facts.audioBitRate * 1000), facts.durationUs, 0);
    if (dlg.DoModal(owner) != 1) return false;
    result.param = dlg.GetParam();
    result.bitrate = dlg.GetBitrate();
    result.estimate = dlg.GetEstimate();
    return true;
}

}  // namespace

FileListServices FileListServices::System() {
    FileListServices services;
    services.askTip = ShowTipRequest;
    services.revealFile = [](const std::wstring& path) {
        return kit::GetShellOpen().RevealFile(path);
    };
    services.editRowSettings = EditRowSettings;
    services.analysis = AnalyServices::Engine();
    return services;
}
