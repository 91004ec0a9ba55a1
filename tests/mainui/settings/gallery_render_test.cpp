// Every gallery state of the settings dialogs renders at its window size at
// 100 % and at twice that at 200 %, with every visible text translated.
// With FH_SETTINGS_PNG_DIR set the pictures are kept there for a look.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/host/shost_wnd.h"
#include "tests/mainui/render_check.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/mainui/settings/settings_gallery.h"

namespace {

using namespace kit;
using namespace kittest::qt;

using SettingsGallery = settingstest::SettingsDialogs;

TEST_F(SettingsGallery, StatesRenderTranslatedAtTwiceTheSizeAt200) {
    OutParamManager preferences;
    preferences.HwEncoderFlag = false;
    const std::pair<const char*, std::function<std::unique_ptr<SHostWnd>()>> states[] = {
        {"compressset-row", [] { return settingsgallery::OpenCompressSetRow(); }},
        {"compressset-batch", [] { return settingsgallery::OpenCompressSetBatch(); }},
        {"gifcompress", [] { return settingsgallery::OpenGifCompress(0, 100); }},
        {"commonset", [&] { return settingsgallery::OpenCommonSet(preferences); }},
    };
    for (const auto& [name, open] : states) {
        mainuitest::CheckRendersAtBothScales<SHostWnd>(
            name, open, [this](int dpi) { UseDpi(dpi); }, "FH_SETTINGS_PNG_DIR");
    }
}

}  // namespace
