// The command line keeps the program's own limits and refuses what the
// window could not be set to, before any window opens.

#include "tools/ui_tryout/tryout_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_media.h"

namespace tryout {
namespace {

// Puts the program name in front as argv[0] and passes pointers into the local copy `words`, which
// stays alive for the whole parse.
Parsed Parse(std::vector<std::string> words, TryoutOptions& options, std::string& error) {
    words.insert(words.begin(), "ui_tryout");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return ParseTryoutOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(TryoutOptionsTest, RefusesWhatTheWindowCannotBeSetTo) {
    // The temporary folder exists, so the input path is valid and only the option under test can
    // make a case be refused.
    fhtest::TempDir dir;
    const std::string input = dir.path().string();
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // In the last case --out takes the folder as its value, leaving no input: the result is Bad
    // with an empty error, and main then prints only the usage.
    const Case cases[] = {
        {{"--level", "5", input}, "--level must be 10..100 (0..100 for gif)"},
        {{"--level", "101", input}, "--level needs a number"},
        {{"--level", "x", input}, "--level needs a number"},
        {{"--jobs", "0", input}, "--jobs must be 1..3"},
        {{"--jobs", "4", input}, "--jobs must be 1..3"},
        {{"--session", "audio", input}, "unknown session audio"},
        {{"--speed", input}, "unknown option --speed"},
        {{input + "/missing.mp4"}, "no such file or folder: " + input + "/missing.mp4"},
        {{"--out", input}, ""},  // no input at all
    };
    for (const Case& c : cases) {
        // The first word names the case when an expectation fails.
        SCOPED_TRACE(c.words.front());
        TryoutOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.words, options, error), Parsed::Bad);
        EXPECT_EQ(error, c.error);
    }
}

TEST(TryoutOptionsTest, TakesTheProgramsRangesAndMakesPathsAbsolute) {
    fhtest::TempDir dir;
    const std::string folder = dir.path().string();
    TryoutOptions options;
    std::string error;
    // Level 0 is the GIF session's "Original quality".
    ASSERT_EQ(
        Parse({"--session", "gif", "--level", "0", "--jobs", "3", "--out", folder + "/a/../out",
               "--png-dir", folder, "--interactive", "--", folder + "/./"},
              options, error),
        Parsed::Run)
        << error;
    EXPECT_EQ(options.session, Session::Gif);
    EXPECT_EQ(options.level, 0);
    EXPECT_EQ(options.jobs, 3);
    // folder/a/../out comes back as folder/out even though folder/a does not exist.
    EXPECT_EQ(options.out, folder + "/out");
    EXPECT_TRUE(options.interactive);
    // The word after -- is taken as an input; folder/./ becomes folder/, keeping its trailing
    // slash.
    EXPECT_EQ(options.inputs, std::vector<std::string>{folder + "/"});
}

}  // namespace
}  // namespace tryout
