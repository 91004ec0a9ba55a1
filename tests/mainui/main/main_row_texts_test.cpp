// The file list's row texts as the main window lays them out, at 100 % and
// at 200 %: a long source's facts (a 4K picture, a bit rate of five and six
// digits, many channels) stay inside their block, and the block stays clear
// of the status column beside it.

#include <string>
#include <vector>

#include "kit/list/sitem_panel.h"
#include "platform/utf.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/list/smc_list_view_ex.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

class MainRowTextsTest : public MainWindowFixture {};

TEST_F(MainRowTextsTest, ALongSourcesFactsStayInTheirColumnAtEveryScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseOneScreenAt(dpi);
        auto main = OpenMain({}, FakeMediaSeams());
        FileAdapter* list = main->List();
        auto* view = main->FindChildByName2<SMCListViewEx>(L"lv_convert");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(view, nullptr);
        const int64_t rates[] = {43212, 712345};
        std::vector<std::string> paths;
        for (const int64_t rate : rates) {
            const std::string path = home.File("clip-" + std::to_string(rate) + ".webm");
            paths.push_back(path);
            AddMedium(path);
            MCMediaInfo& info = (*media)[path];
            info.duration = 35999.0;
            info.video.width = 3840;
            info.video.height = 2160;
            info.video.bitRate = rate;
            info.audio.channels = 8;
        }
        // Enough rows for the scroll bar, which narrows every row.
        for (int i = 0; i < 5; ++i) {
            const std::string path = home.File("more-" + std::to_string(i) + ".mp4");
            paths.push_back(path);
            AddMedium(path);
        }
        ListFiles(*main, paths);
        view->EnsureVisible(0);
        ProcessPending();
        for (int i = 0; i < static_cast<int>(std::size(rates)); ++i) {
            SCOPED_TRACE(rates[i]);
            SItemPanel* panel = view->GetItemPanel(i);
            ASSERT_NE(panel, nullptr);
            const SWindow* block = panel->FindChildByName(L"win_videoinfo");
            const SWindow* status = panel->FindChildByName(L"video_wait");
            ASSERT_NE(block, nullptr);
            ASSERT_NE(status, nullptr);
            const CRect area = block->GetWindowRect();
            EXPECT_LE(area.right, status->GetWindowRect().left);
            for (const wchar_t* name :
                 {L"videoformat", L"videotime", L"videodpi", L"videocannel", L"videobitrate"}) {
                const SWindow* text = block->FindChildByName(name);
                ASSERT_NE(text, nullptr);
                EXPECT_LE(text->GetWindowRect().right, area.right)
                    << platform::WideToUtf8(text->GetWindowText()) << " is cut";
            }
        }
        main->DestroyWindow();
    }
}

}  // namespace
}  // namespace mainuitest
