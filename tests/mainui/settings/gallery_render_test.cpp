// Every gallery state of the settings dialogs renders at its window size at
// 100 % and at twice that at 200 %, with every visible text translated.
// With FH_SETTINGS_PNG_DIR set the pictures are kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/host/shost_wnd.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/mainui/settings/settings_gallery.h"
#include "tests/resources/resource_lint.h"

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
    const char* keep = std::getenv("FH_SETTINGS_PNG_DIR");
    for (const auto& [name, open] : states) {
        QSize at100;
        for (const int dpi : {96, 192}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi));
            UseDpi(dpi);
            std::unique_ptr<SHostWnd> host = open();
            ASSERT_NE(host, nullptr);
            const QImage image = RenderHost(host->GetHwnd());
            EXPECT_EQ(reslint::CountUntranslated(host->GetRoot()), 0);
            if (dpi == 96) {
                at100 = image.size();
            } else {
                EXPECT_EQ(image.size(), at100 * 2);
            }
            if (keep) {
                SaveHostPng(host->GetHwnd(),
                            (std::filesystem::path(keep) /
                             (std::string(name) + "-" + std::to_string(dpi) + ".png"))
                                .string());
            }
            host->DestroyWindow();
        }
    }
}

}  // namespace
