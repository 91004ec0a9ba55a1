// Every gallery state of the result dialogs renders at its window size at
// 100 % and at twice that at 200 %, with every visible text translated,
// the list's rows included. With FH_RESULT_PNG_DIR set the pictures are
// kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "kit/list/slist_view.h"
#include "tests/mainui/render_check.h"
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
    for (const auto& [name, open] : states) {
        mainuitest::CheckRendersAtBothScales<SHostWnd>(
            name, open, [this](int dpi) { UseDpi(dpi); }, "FH_RESULT_PNG_DIR",
            [](SHostWnd& host, const QImage&, int) { EXPECT_EQ(CountUntranslatedRows(host), 0); });
    }
}

}  // namespace
