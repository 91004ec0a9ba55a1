// The settings dialogs: the video compression settings for one row and for
// the session, the GIF settings, and the preferences with and without a
// hardware encoder.

#include "tests/mainui/settings/settings_gallery.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

OutParamManager Preferences(bool encoder) {
    OutParamManager settings;
    settings.HwEncoderFlag = encoder;
    settings.hwconfig = true;
    settings.missionnum = 2;
    settings.createdir = true;
    return settings;
}

}  // namespace

void AddSettingsScenes(SceneList& scenes) {
    scenes.Add("compressset", "row", [] { return settingsgallery::OpenCompressSetRow(); });
    scenes.Add("compressset", "batch", [] { return settingsgallery::OpenCompressSetBatch(); });
    scenes.Add("gifcompress", "medium", [] { return settingsgallery::OpenGifCompress(65, 50); });
    scenes.Add("gifcompress", "original-quality",
               [] { return settingsgallery::OpenGifCompress(0, 100); });
    scenes.Add("commonset", "normal",
               [] { return settingsgallery::OpenCommonSet(Preferences(true)); });
    scenes.Add("commonset", "no-encoder",
               [] { return settingsgallery::OpenCommonSet(Preferences(false)); });
}

}  // namespace uigallery
