// Every gallery state of the result dialogs renders at its window size at
// 100 % and at twice that at 200 %, with every visible text translated,
// the list's rows included. With FH_RESULT_PNG_DIR set the pictures are
// kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/list/slist_view.h"
#include "tests/mainui/result/result_gallery.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/resources/resource_lint.h"

namespace {

using namespace kit;
using namespace kittest::qt;

using ResultGallery = settingstest::SettingsDialogs;

int CountUntranslatedRows(SHostWnd& host) {
    auto* list = host.FindChildByName2<SListView>(L"lv_filter");
    if (!list) return 0;
    int count = 0;
    for (int i = 0; i < list->GetAdapter()->GetItemCount(); ++i) {
        if (SItemPanel* panel = list->GetItemPanel(i)) count += reslint::CountUntranslated(panel);
    }
    return count;
}

TEST_F(ResultGallery, StatesRenderTranslatedAtTwiceTheSizeAt200) {
    const std::pair<const char*, std::function<std::unique_ptr<SHostWnd>()>> states[] = {
        {"allsuccess", [] { return resultgallery::OpenAllSuccess(); }},
        {"filterresult-added",
         [] {
             return resultgallery::OpenFilterResult(resultgallery::RejectedWhileAdding(), false, 0,
                                                    0);
         }},
        {"filterresult-batch",
         [] {
             return resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 3, 2);
         }},
    };
    const char* keep = std::getenv("FH_RESULT_PNG_DIR");
    for (const auto& [name, open] : states) {
        QSize at100;
        for (const int dpi : {96, 192}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi));
            UseDpi(dpi);
            std::unique_ptr<SHostWnd> host = open();
            ASSERT_NE(host, nullptr);
            const QImage image = RenderHost(host->GetHwnd());
            EXPECT_EQ(reslint::CountUntranslated(host->GetRoot()), 0);
            EXPECT_EQ(CountUntranslatedRows(*host), 0);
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
