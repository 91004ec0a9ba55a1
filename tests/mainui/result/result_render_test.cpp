// Every gallery state of the result dialogs renders at its window size at
// 100 % and at twice that at 200 %, with every visible text translated,
// the list's rows included, and path rows keep their file names in view.
// With FH_RESULT_PNG_DIR set the pictures are kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/edit/srich_edit.h"
#include "kit/list/slist_view.h"
#include "kit/qt/qt_render_target.h"
#include "platform/utf.h"
#include "tests/mainui/render_check.h"
#include "tests/mainui/result/result_gallery.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/resources/resource_lint.h"
#include "uiext/helpers/window_text.h"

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
        {"filterresult-long-paths",
         [] { return resultgallery::OpenFilterResult(resultgallery::LongPaths(), false, 0, 0); }},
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

// The texts a paint draws, drawn with the real fonts.
class TextSpy : public kit::qt::QtRenderTarget {
public:
    using QtRenderTarget::QtRenderTarget;
    void TextOut(int x, int y, std::wstring_view text) override {
        texts.emplace_back(text);
        QtRenderTarget::TextOut(x, y, text);
    }
    std::vector<std::wstring> texts;
};

// A path row shows as much of the path as its width takes, in the row's
// font at 100 % and at 200 %, and always its whole file name: a path in the
// home folder a little too long for the row and one deeper than any file
// system takes. The tip holds the whole path.
TEST_F(ResultGallery, PathRowsShowTheirFileNamesWithTheWholePathInTheTip) {
    const std::wstring name = L"SCREEN RECORDING 2026-11-03 AT 14.52.37 WEEKLY SYNC.gif";
    const std::wstring home = L"/home/ana/Pictures/" + name;
    ASSERT_EQ(home.size(), 74u);
    std::wstring deep = L"/home/ana/Videos";
    while (deep.size() < 4200) deep += L"/folder-" + std::to_wstring(deep.size());
    deep += L"/clip-of-the-deepest-folder.mp4";
    // Rows: the reason, the deep path, the reason, the home path.
    const std::vector<std::wstring> messages = {L"Invalid file format\n" + home,
                                                L"File name too long\n" + deep};
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseDpi(dpi);
        auto dlg = resultgallery::OpenFilterResult(messages, false, 0, 0);
        ASSERT_NE(dlg, nullptr);
        kittest::qt::RenderHost(dlg->GetHwnd());
        auto* list = dlg->FindChildByName2<SListView>(L"lv_filter");
        ASSERT_NE(list, nullptr);
        for (const auto& [row, path] : {std::pair{1, deep}, std::pair{3, home}}) {
            const std::wstring fileName = path.substr(path.rfind(L'/'));
            SCOPED_TRACE(platform::WideToUtf8(fileName));
            SItemPanel* panel = list->GetItemPanel(row);
            ASSERT_NE(panel, nullptr);
            auto* edit = panel->FindChildByName2<SRichEdit>(L"edit_txt");
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->GetToolTipText(), path);

            const CRect room = edit->GetTextRect();
            TextSpy spy(room.right + 1, room.bottom + 1);
            edit->RedrawRegion(&spy, edit->GetWindowRect());
            ASSERT_EQ(spy.texts.size(), 1u);
            const std::wstring& shown = spy.texts.front();
            EXPECT_NE(shown, path) << "wider than the row at either scale";
            EXPECT_TRUE(shown.starts_with(L"/home/ana/")) << platform::WideToUtf8(shown);
            EXPECT_TRUE(shown.ends_with(L"\u2026" + fileName)) << platform::WideToUtf8(shown);
            EXPECT_LE(ShareCode::MeasureWindowText(edit, shown).cx, room.Width());
        }
        dlg->DestroyWindow();
    }
}

}  // namespace
