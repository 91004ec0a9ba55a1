// The page that files from outside the window pick, and the page a
// turned-away file belongs on.

#include "app/intake/page_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/out_param_manager.h"

namespace {

// The cases show the rule: files that all belong to one page pick that page, even with unreadable
// files among them; a mix of both kinds, files neither page takes, or no files at all leave the
// current page as it is. Extensions are matched without regard to case, as in B.MKV and b.GIF.
TEST(PageChoiceTest, FilesOfOneKindPickTheirPageOthersKeepTheCurrentOne) {
    struct Case {
        const char* what;
        std::vector<std::wstring> files;
        int32_t current;
        int32_t page;
    };
    const Case cases[] = {
        {"videos on the GIF page", {L"/v/a.mp4", L"/v/B.MKV"}, kSessionGif, kSessionVideo},
        {"GIFs on the Video page", {L"/g/a.gif", L"/g/b.GIF"}, kSessionVideo, kSessionGif},
        {"videos and unreadable files", {L"/v/a.mp4", L"/v/notes.txt"}, kSessionGif, kSessionVideo},
        {"mixed on the Video page", {L"/v/a.mp4", L"/g/a.gif"}, kSessionVideo, kSessionVideo},
        {"mixed on the GIF page", {L"/v/a.mp4", L"/g/a.gif"}, kSessionGif, kSessionGif},
        {"nothing either page takes", {L"/d/notes.txt", L"/d/noext"}, kSessionGif, kSessionGif},
        {"no files", {}, kSessionGif, kSessionGif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageForHandedFiles(c.files, c.current), c.page);
    }
}

// The result is the id of the page other than the given one when the file's kind belongs there; it
// is 0 both for a file of the given page's own kind and for a file neither page takes.
TEST(PageChoiceTest, OtherPageTakingNamesThePageOfTheFilesKind) {
    EXPECT_EQ(OtherPageTaking(kSessionVideo, L"/g/a.GIF"), kSessionGif);
    EXPECT_EQ(OtherPageTaking(kSessionGif, L"/v/a.ts"), kSessionVideo);
    EXPECT_EQ(OtherPageTaking(kSessionVideo, L"/v/a.mp4"), 0);  // its own page
    EXPECT_EQ(OtherPageTaking(kSessionGif, L"/d/notes.txt"), 0);
}

}  // namespace
