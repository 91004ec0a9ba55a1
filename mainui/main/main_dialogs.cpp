/*
 * Runs the compression and preference dialogs modally. It copies the caller's plain values into
 * the records the dialogs read, and writes the results back only on IDOK.
 */
#include "mainui/main/main_dialogs.h"

#include "app/settings/compress_param.h"
#include "app/settings/out_param_manager.h"
#include "mainui/settings/dlg_common_set.h"
#include "mainui/settings/dlg_compress_set.h"

using namespace kit;

int SMainDialogs::RunCompressSettings(HWND owner, int32_t& cmode, int32_t& level) {
    CompressParam session;
    session.cmode = cmode;
    session.compresslevel = level;
    // The session record carries only cmode and level; every other field keeps its default.
    SDlgCompressSet dlg(session, 1);
    const int result = static_cast<int>(dlg.DoModal(owner));
    // On any other result the caller's cmode and level stay untouched.
    if (result == IDOK) {
        cmode = dlg.GetParam().cmode;
        level = dlg.GetParam().compresslevel;
    }
    return result;
}

int SMainDialogs::RunPreferences(HWND owner, CommonSetValues& values) {
    // The dialog reads the four values it shows from a store of its own.
    OutParamManager shown;
    shown.missionnum = values.missionnum;
    shown.hwconfig = values.hwconfig;
    shown.createdir = values.createdir;
    // hwAvailable goes in as the dialog's hardware flag but is not read back; only three values
    // return.
    shown.HwEncoderFlag = values.hwAvailable;
    SDlgCommonSet dlg(shown);
    const int result = static_cast<int>(dlg.DoModal(owner));
    if (result == IDOK) {
        values.missionnum = dlg.GetMissionNum();
        values.hwconfig = dlg.GetHwConfig();
        values.createdir = dlg.GetCreateDir();
    }
    return result;
}
