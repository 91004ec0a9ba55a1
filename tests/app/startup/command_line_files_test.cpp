// The files of a start's command line, as a file manager hands them.

#include "app/startup/command_line_files.h"

#include <gtest/gtest.h>

namespace {

// The program name at index 0 is never a file. Relative paths are joined to the working folder and
// normalised: "../other/x.mkv" from /home/me gives /home/other/x.mkv, and "./d/" keeps its
// trailing slash. Arguments starting with "-" are dropped until "--", after which every argument
// is a file, even another "--". From "--webEngineArgs" on, nothing is taken.
TEST(CommandLineFiles, FilesAreAbsoluteAndOptionsAndEngineFlagsAreNot) {
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::vector<std::wstring> files;
    } cases[] = {
        {"none", {"prog"}, {}},
        {"absolute paths as given, blanks and non-ASCII kept",
         {"prog", "/v/a b.mp4", "/v/视频.gif"},
         {L"/v/a b.mp4", L"/v/视频.gif"}},
        {"relative paths against the working folder",
         {"prog", "clip.mp4", "../other/x.mkv", "./d/"},
         {L"/home/me/clip.mp4", L"/home/other/x.mkv", L"/home/me/d/"}},
        {"options left out, files after -- taken as they are",
         {"prog", "-reverse", "--style=x", "a.mp4", "--", "-dash.mp4", "--"},
         {L"/home/me/a.mp4", L"/home/me/-dash.mp4", L"/home/me/--"}},
        {"the engine's flags are no files",
         {"prog", "a.mp4", "--webEngineArgs", "--no-sandbox", "b.mp4"},
         {L"/home/me/a.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CommandLineFiles(c.arguments, "/home/me"), c.files);
    }
}

}  // namespace
