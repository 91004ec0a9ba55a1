/*
 * Table test for ParseUserDirs. Each case gives user-dirs text, a key such as DESKTOP, and the
 * expected path, with "/home/me" passed as the home folder. Cases that expect "" cover entries
 * that are rejected or absent.
 */
#include "platform/xdg_dirs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ParseUserDirs;

struct UserDirsCase {
    const char* name;
    const char* text;
    const char* key;
    const char* expected;
};

void PrintTo(const UserDirsCase& c, std::ostream* os) {
    *os << c.name;
}

class UserDirs : public ::testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirs, Values) {
    EXPECT_EQ(ParseUserDirs(GetParam().text, GetParam().key, "/home/me"), GetParam().expected);
}

// $HOME counts only as a whole word ($HOMEWORK is rejected), and a trailing slash is dropped
// ("/srv/videos/" gives "/srv/videos", "$HOME/" gives "/home/me"). Escaped quotes are unescaped,
// commented lines are skipped, leading blanks are allowed, and an unterminated quote yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDirs,
    ::testing::Values(
        UserDirsCase{"home_relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "DESKTOP",
                     "/home/me/Desktop"},
        UserDirsCase{"absolute", "XDG_VIDEOS_DIR=\"/srv/videos/\"\n", "VIDEOS", "/srv/videos"},
        UserDirsCase{"home_itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "DESKTOP", "/home/me"},
        UserDirsCase{"relative_ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", "DESKTOP", ""},
        UserDirsCase{"other_variable", "XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", "DESKTOP", ""},
        UserDirsCase{"escaped_quote", "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n", "MUSIC",
                     "/home/me/My \"Music\""},
        UserDirsCase{"comment_and_blanks",
                     "# XDG_DESKTOP_DIR=\"/no\"\n  XDG_DESKTOP_DIR=\"/yes\"\n", "DESKTOP", "/yes"},
        UserDirsCase{"unterminated", "XDG_DESKTOP_DIR=\"/half\n", "DESKTOP", ""},
        UserDirsCase{"missing", "XDG_MUSIC_DIR=\"/m\"\n", "DESKTOP", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
