// The one intake rule on real files: what becomes of each path, in order.

#include "app/intake/file_intake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/rows/file_analy_queue.h"
#include "app/settings/out_param_manager.h"
#include "platform/utf.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

// One path through the intake, analysed on this thread.
IntakeOutcome Take(FileIntake& intake, const std::wstring& path, FileAnalyQueue& analysis) {
    IntakeOutcome outcome;
    // Screen gives the verdicts that need no analysis; when it returns one, no row is made, which
    // is why the test expects a null row for every verdict but Usable and Unusable.
    if (const std::optional<IntakeVerdict> early = intake.Screen(path)) {
        outcome.verdict = *early;
        return outcome;
    }
    // The order matters: the row is analysed here, on the calling thread, before Settle judges it,
    // so a file such as notes.mp4, passed by its extension, is only found Unusable at Settle.
    outcome.row = intake.MakeRow(path);
    analysis.AnalyzeNow(outcome.row.get());
    outcome.verdict = intake.Settle(*outcome.row);
    return outcome;
}

TEST(FileIntakeTest, EachPathGetsItsVerdictInOrder) {
    fhtest::TempDir dir;
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), dir.File("a.mp4"));
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), dir.File("listed.mp4"));
    fs::copy_file(fhtest::MediaPath("animated.gif"), dir.File("cat.gif"));
    std::ofstream(dir.File("notes.mp4")) << "not a video";
    std::ofstream(dir.File("notes.txt")) << "text";
    const auto W = [&](const std::string& name) { return platform::Utf8ToWide(dir.File(name)); };
    // Longer than any file system takes: a name over 255 bytes, a path
    // over 4096.
    const std::string longName(300, 'n');
    std::string longPath;
    // Twenty-five folders of 200 bytes and a slash make 5025 bytes, plus "clip.mp4" 5033, past
    // 4096, while each name stays under 255.
    for (int i = 0; i < 25; ++i) longPath += std::string(200, 'd') + "/";
    longPath += "clip.mp4";

    struct Case {
        std::string name;
        int32_t session;
        IntakeVerdict verdict;
    };
    const Case cases[] = {
        {"a.mp4", kSessionVideo, IntakeVerdict::Usable},
        {"a.mp4", kSessionVideo, IntakeVerdict::Duplicate},  // taken just before
        {"listed.mp4", kSessionVideo, IntakeVerdict::Duplicate},
        {"gone.mp4", kSessionVideo, IntakeVerdict::Missing},
        {"gone", kSessionVideo, IntakeVerdict::Missing},  // missing before its type
        {longName + ".mp4", kSessionVideo, IntakeVerdict::TooLong},
        {longName, kSessionGif, IntakeVerdict::TooLong},
        {longPath, kSessionVideo, IntakeVerdict::TooLong},
        {"notes.txt", kSessionVideo, IntakeVerdict::WrongType},
        {"cat.gif", kSessionVideo, IntakeVerdict::WrongType},
        {"notes.mp4", kSessionVideo, IntakeVerdict::Unusable},
        {"cat.gif", kSessionGif, IntakeVerdict::Usable},
        {"a.mp4", kSessionGif, IntakeVerdict::WrongType},
    };
    FileAnalyQueue analysis;
    // One intake per session type, both sharing the one analysis queue; the cases run in order
    // against them, so each earlier case can change a later verdict.
    std::map<int32_t, FileIntake> intakes;
    for (const int32_t session : {kSessionVideo, kSessionGif}) {
        IntakeRules rules;
        rules.sessionType = session;
        // Both intakes hold listed.mp4 as already listed, so it is Duplicate the first time it is
        // met.
        rules.listedPaths = {W("listed.mp4")};
        intakes.emplace(session, FileIntake(rules));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in session " + std::to_string(c.session));
        const IntakeOutcome outcome = Take(intakes.at(c.session), W(c.name), analysis);
        EXPECT_EQ(outcome.verdict, c.verdict);
        const bool analysed =
            c.verdict == IntakeVerdict::Usable || c.verdict == IntakeVerdict::Unusable;
        // A row exists exactly when the path got past Screen and was analysed.
        EXPECT_EQ(outcome.row != nullptr, analysed);
        // An Unusable row must carry the text of what went wrong in its analysis.
        if (c.verdict == IntakeVerdict::Unusable) {
            EXPECT_FALSE(outcome.row->ErrorText().empty());
        }
    }
}

}  // namespace
