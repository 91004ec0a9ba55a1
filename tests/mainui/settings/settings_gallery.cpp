/*
 * Makes each settings dialog in a fixed state without showing it. Initialised creates the window
 * and sends WM_INITDIALOG itself, and gives back null when creation fails. The opener for the
 * common settings registers the combo box only when an application already exists.
 */
#include "tests/mainui/settings/settings_gallery.h"

#include "kit/app/application.h"
#include "uiext/combo/register_combo_ex.h"

namespace settingsgallery {

using namespace kit;

namespace {

template <typename Dlg>
std::unique_ptr<Dlg> Initialised(std::unique_ptr<Dlg> dlg) {
    // Apart from the popup and clip flags every style bit and every size is zero, so the dialog
    // exists without being visible on screen.
    if (!dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return nullptr;
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    return dlg;
}

}  // namespace

CompressParam RowParam() {
    CompressParam param;
    param.compresslevel = 55;
    param.cmode = 1;
    param.bitrate = 0;  // from the level
    return param;
}

std::unique_ptr<SDlgCompressSet> OpenCompressSetRow() {
    return Initialised(std::make_unique<SDlgCompressSet>(
        RowParam(), kRowSourceBps, kRowRecommendedBps, kRowAudioBps, kRowDurationUs));
}

std::unique_ptr<SDlgCompressSet> OpenCompressSetBatch() {
    CompressParam param;
    param.cmode = 1;
    return Initialised(std::make_unique<SDlgCompressSet>(param, 1));
}

std::unique_ptr<SDlgGifCompress> OpenGifCompress(int32_t compresslevel, int32_t pixscale) {
    return Initialised(std::make_unique<SDlgGifCompress>(compresslevel, pixscale));
}

std::unique_ptr<SDlgCommonSet> OpenCommonSet(const OutParamManager& settings) {
    if (SApplication* app = SApplication::getSingletonPtr()) RegisterComboExControls(*app);
    return Initialised(std::make_unique<SDlgCommonSet>(settings));
}

}  // namespace settingsgallery
