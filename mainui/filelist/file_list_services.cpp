#include "mainui/filelist/file_list_services.h"

#include "app/output/app_folders.h"
#include "app/output/unique_file.h"
#include "app/settings/out_param_manager.h"
#include "base/files/drive_list.h"
#include "kit/svc/platform_services.h"
#include "mainui/settings/dlg_compress_set.h"
#include "mainui/settings/dlg_gif_compress.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace {

int ShowTip(const TipRequest& request) {
    kit::SDlgTipChina dlg(request.title, request.okText, request.noText);
    for (const std::wstring& line : request.lines) dlg.AddLine(line);
    return dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
}

bool EditRowSettings(int32_t session, const ItemFileList& row, const CompressParam& param,
                     int64_t recommendedBps, RowSettingsResult& result) {
    const kit::HWND owner = kit::CMgrDlgRecall::Instance().GetOwnerWindow();
    result.param = param;
    if (session == kSessionGif) {
        SDlgGifCompress dlg(param.compresslevel, param.pixscale);
        if (dlg.DoModal(owner) != 1) return false;
        result.param.compresslevel = dlg.GetCompressLevel();
        result.param.pixscale = dlg.GetPixscale();
        return true;
    }
    const ItemFileList::Facts facts = row.GetFacts();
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
    services.askTip = ShowTip;
    services.disks = &ShareCode::SystemDiskQuery();
    services.mostFreeDrive = [] {
        ShareCode::CDriveList drives;
        return ShareCode::GetMostFreeDrive(drives, ShareCode::DRIVE_FIXED);
    };
    services.createFolderTree = CreateDirectoryTree;
    services.desktopDir = GetDesktopDir;
    services.revealFile = [](const std::wstring& path) { kit::GetShellOpen().RevealFile(path); };
    services.editRowSettings = EditRowSettings;
    services.analysis = AnalyServices::Engine();
    return services;
}
