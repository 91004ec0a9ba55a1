// WalkFolder over real trees: every regular file of the tree in name order,
// hidden ones too; links followed, each folder walked once, so a link back
// up the tree ends.

#include "app/intake/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "app/jobs/job_settings.h"
#include "app/jobs/output_plan.h"
#include "app/output/pending_output.h"
#include "app/rows/item_file_list.h"
#include "platform/utf.h"
#include "tests/support/as_nobody.h"
#include "tests/support/child_process.h"
#include "tests/support/deep_tree.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

class FolderWalkTest : public ::testing::Test {
protected:
    void Touch(const std::string& name) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        std::ofstream(dir.File(name)) << "x";
    }
    std::wstring W(const std::string& name) const { return platform::Utf8ToWide(dir.File(name)); }
    std::vector<std::wstring> Walked(const std::wstring& path,
                                     const OutputWalkRule& rule = OutputWalkRule()) {
        std::vector<std::wstring> files;
        WalkFolder(path, rule, files);
        return files;
    }

    fhtest::TempDir dir;
};

TEST_F(FolderWalkTest, TakesEveryFileInNameOrderFollowingLinksAndEndsAtLoops) {
    Touch("tree/a.mp4");
    Touch("tree/Z.mp4");
    Touch("tree/B.mp4");
    Touch("tree/clip10.mp4");
    Touch("tree/clip9.mp4");
    Touch("tree/clip09.mp4");
    Touch("tree/.hidden.mp4");
    Touch("tree/sub/b.mp4");
    Touch("tree/sub/deeper/c.txt");
    fs::create_directories(dir.File("tree/empty"));
    fs::create_symlink(dir.File("tree/a.mp4"), dir.File("tree/clip.mp4"));
    fs::create_directory_symlink(dir.File("tree"), dir.File("tree/sub/up"));
    // A second way to "sub", met first: the folder is walked there only.
    fs::create_directory_symlink(dir.File("tree/sub"), dir.File("tree/loop"));
    fs::create_symlink(dir.File("tree/missing"), dir.File("tree/broken"));
    ASSERT_EQ(::mkfifo(dir.File("tree/pipe").c_str(), 0600), 0);

    const std::vector<std::wstring> files = Walked(W("tree"));
    // As a file manager lists them: case aside, numbers by value.
    EXPECT_EQ(files,
              (std::vector<std::wstring>{
                  W("tree/.hidden.mp4"), W("tree/a.mp4"), W("tree/B.mp4"), W("tree/clip.mp4"),
                  W("tree/clip09.mp4"), W("tree/clip9.mp4"), W("tree/clip10.mp4"),
                  W("tree/loop/b.mp4"), W("tree/loop/deeper/c.txt"), W("tree/Z.mp4")}));
    EXPECT_EQ(Walked(W("tree") + L"/"), files) << "a trailing slash walks the same folder";
}

// What is no folder is itself, for the intake to judge.
TEST_F(FolderWalkTest, FilesAndMissingPathsAreThemselves) {
    Touch("one.mp4");
    fs::create_directories(dir.File("empty/inner"));
    const struct {
        std::wstring path;
        std::vector<std::wstring> files;
    } cases[] = {
        {W("one.mp4"), {W("one.mp4")}},
        {W("gone.mp4"), {W("gone.mp4")}},
        {W("empty"), {}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.path));
        EXPECT_EQ(Walked(c.path), c.files);
    }
}

}  // namespace

namespace {

// Outputs written next to the sources, and a job's work file, are no sources
// of the next walk; a folder that merely starts with the product's name is.
TEST_F(FolderWalkTest, LeavesTheProgramsOwnOutputsOut) {
    Touch("videos/a.mp4");
    Touch("videos/Fernhollow Video Compressor/a.mp4");
    Touch("videos/Fernhollow Video Compressor(0)/a.mp4");
    Touch("videos/sub/Fernhollow Video Compressor/b.mp4");
    Touch("videos/sub/b.mp4");
    Touch("videos/.fvc-part.c.mp4");
    Touch("videos/Fernhollow Video Compressor old/d.mp4");
    EXPECT_EQ(Walked(W("videos")),
              (std::vector<std::wstring>{W("videos/a.mp4"),
                                         W("videos/Fernhollow Video Compressor old/d.mp4"),
                                         W("videos/sub/b.mp4")}));
}

}  // namespace

namespace {

// Compresses what a walk found the way a job names its output: the planned
// folder and name, "(1)", "(2)", ... when taken.
void WriteOutputs(const std::vector<std::wstring>& sources, const OutParamManager& settings) {
    std::mutex listMutex;
    const JobSettings job = MakeJobSettings(settings, CompressParam{});
    for (const std::wstring& source : sources) {
        const ItemFileList::Ptr row =
            ItemFileList::Create(source, &listMutex, settings.needsourcedir);
        const fs::path planned(platform::WideToUtf8(PlanOutputPath(*row, job)));
        fs::create_directories(planned.parent_path());
        PendingOutput output;
        ASSERT_EQ(output.Reserve(platform::Utf8ToWide(planned.parent_path().string()),
                                 platform::Utf8ToWide(planned.stem().string()),
                                 platform::Utf8ToWide(planned.extension().string().substr(1))),
                  0);
        std::ofstream(platform::WideToUtf8(output.WorkPath())) << "output";
        ASSERT_EQ(output.Commit(), 0);
    }
}

// Wherever the outputs go (into the walked folder itself, a sub-folder of
// it, next to the sources), every run takes the same sources and none of the
// outputs earlier runs left, though the walk starts afresh each time.
TEST_F(FolderWalkTest, EveryRunTakesTheSourcesAndNeverThePreviousOutputs) {
    // Commits write the record of outputs into the data folder: the test's own.
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    struct Case {
        const char* label;
        std::string output;  // under the walked folder "D"; empty: next to the sources
        bool productFolder;
    };
    const Case cases[] = {
        {"the walked folder itself", "D", false},
        {"a folder inside", "D/converted", false},
        {"a sub-folder holding a source", "D/sub", false},
        {"the product folder of the walked folder", "D", true},
        {"next to the sources", "", false},
        {"the product folders next to the sources", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.File("D"));
        Touch("D/a.mp4");
        Touch("D/sub/b.mp4");
        // Named as an output would be, but the user's own.
        Touch("D/a(1).mp4");
        OutParamManager settings;
        settings.needsourcedir = c.output.empty();
        settings.createdir = c.productFolder;
        if (!c.output.empty()) {
            fs::create_directories(dir.File(c.output));
            settings.output = W(c.output) + L"/./";
        }
        // A file manager's order: the dot before the bracket.
        const std::vector<std::wstring> sources = {W("D/a.mp4"), W("D/a(1).mp4"), W("D/sub/b.mp4")};
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            const std::vector<std::wstring> found = Walked(W("D"), OutputWalkRule::Current());
            EXPECT_EQ(found, sources);
            WriteOutputs(found, settings);
        }
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir.File("D"))) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, 3u + 9u) << "three sources and three runs of their outputs";
    }
}

// An output the user has since edited is a source again.
TEST_F(FolderWalkTest, AnEditedOutputIsASourceAgain) {
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    Touch("D/a.mp4");
    OutParamManager settings;
    settings.needsourcedir = true;
    WriteOutputs({W("D/a.mp4")}, settings);
    EXPECT_EQ(Walked(W("D"), OutputWalkRule::Current()), std::vector<std::wstring>{W("D/a.mp4")});
    std::ofstream(dir.File("D/a(1).mp4"), std::ios::app) << "edited";
    EXPECT_EQ(Walked(W("D"), OutputWalkRule::Current()),
              (std::vector<std::wstring>{W("D/a.mp4"), W("D/a(1).mp4")}));
}

}  // namespace

namespace {

using fhtest::AsNobody;

// Kernel pseudo file systems hold no user's media; through proc's links the
// whole system lies open. Neither a link into one nor a link by way of one
// is followed, and a path on one stands for nothing.
TEST_F(FolderWalkTest, NeverEntersKernelFileSystems) {
    Touch("videos/clip.mp4");
    const char* const kernelPlaces[] = {"/proc", "/sys", "/dev/pts", "/proc/1/root",
                                        "/proc/self/cwd"};
    int linked = 0;
    for (const char* place : kernelPlaces) {
        std::error_code error;
        if (!fs::exists(place, error)) continue;
        fs::create_directory_symlink(place, dir.File("videos/link" + std::to_string(++linked)));
    }
    ASSERT_GE(linked, 2);
    // A link to a link into proc.
    fs::create_directory_symlink(dir.File("videos/link1"), dir.File("videos/zz"));

    const OutputWalkRule rule;
    FolderWalk walk(rule);
    walk.Add(W("videos"));
    walk.Add(L"/proc");
    walk.Add(L"/proc/self/status");
    EXPECT_EQ(walk.Files(), std::vector<std::wstring>{W("videos/clip.mp4")});
    EXPECT_TRUE(walk.Refused().empty());
}

// A folder that cannot be read, or listed but not searched, is named with
// its reason; the walk takes the rest.
TEST_F(FolderWalkTest, FoldersThatCannotBeReadAreNamedWithTheirReason) {
    if (!AsNobody::Possible()) GTEST_SKIP() << "needs to act as the user nobody";
    Touch("tree/a.mp4");
    Touch("tree/locked/b.mp4");
    Touch("tree/listonly/c.mp4");
    Touch("tree/z.mp4");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.File("tree"), fs::perms::all);
    fs::permissions(dir.File("tree/locked"), fs::perms::none);
    fs::permissions(dir.File("tree/listonly"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const OutputWalkRule rule;
    FolderWalk walk(rule);
    {
        const AsNobody nobody;
        walk.Add(W("tree"));
        walk.Add(W("tree/locked"));
    }
    EXPECT_EQ(walk.Files(), (std::vector<std::wstring>{W("tree/a.mp4"), W("tree/z.mp4")}));
    std::vector<std::pair<std::wstring, int>> refused;
    for (const RefusedFolder& folder : walk.Refused())
        refused.emplace_back(folder.path, folder.error);
    EXPECT_EQ(refused, (std::vector<std::pair<std::wstring, int>>{{W("tree/listonly"), EACCES},
                                                                  {W("tree/locked"), EACCES},
                                                                  {W("tree/locked"), EACCES}}));
    ASSERT_FALSE(walk.Refused().empty());
    EXPECT_EQ(walk.Refused().front().Reason(),
              L"无法读取文件夹: 没有写入或读取权限");  // no language pack here
    fs::permissions(dir.File("tree/locked"), fs::perms::owner_all);
    fs::permissions(dir.File("tree/listonly"), fs::perms::owner_all);
}

// A folder deeper than the longest path the system takes is named with
// "File name too long" where the walk meets it; what lies above is taken.
TEST_F(FolderWalkTest, AnEntryPastTheLongestPathIsNamedAsTooLong) {
    Touch("tree/top.mp4");
    const fhtest::DeepTree deep(dir.File("tree"));

    const OutputWalkRule rule;
    FolderWalk walk(rule);
    walk.Add(W("tree"));
    EXPECT_EQ(walk.Files(), (std::vector<std::wstring>{W("tree/top.mp4")}));
    ASSERT_EQ(walk.Refused().size(), 1u);
    EXPECT_EQ(walk.Refused().front().path, platform::Utf8ToWide(deep.FirstTooLong()));
    EXPECT_EQ(walk.Refused().front().error, ENAMETOOLONG);
    EXPECT_EQ(walk.Refused().front().Reason(), L"文件名过长");  // no language pack here
}

// A descriptor limit lowered for as long as it lives.
class FewDescriptors {
public:
    explicit FewDescriptors(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;
    bool Lowered() const { return m_lowered; }

private:
    struct rlimit m_saved {};
    bool m_lowered = false;
};

// Trees deeper than the descriptors a process has: a chain of one-letter
// folders past the longest path, and a chain reached through a link, whose
// ".." leads out of the added tree. The walk comes back up to the folders
// it left, takes what follows them, and costs the system the names it
// meets, not a path rebuilt at every level.
TEST_F(FolderWalkTest, ATreeDeeperThanTheDescriptorsIsWalkedByNames) {
    Touch("chain/top.mp4");
    Touch("linked/z.mp4");
    std::string below = "outside";
    for (int level = 0; level < 300; ++level) below += "/d";
    Touch(below + "/clip.mp4");
    fs::create_directory_symlink(dir.File("outside/d"), dir.File("linked/link"));
    const fhtest::DeepTree deep(dir.File("chain"), 1);
    ASSERT_GT(deep.Depth(), 2000u);
    const std::string throughLink = "linked/link" + below.substr(std::string("outside/d").size());

    const FewDescriptors few(200);
    if (!few.Lowered()) GTEST_SKIP() << "the descriptor limit cannot be lowered";
    const OutputWalkRule rule;
    FolderWalk walk(rule);
    walk.Add(W("chain"));
    walk.Add(W("linked"));
    EXPECT_EQ(walk.Files(),
              (std::vector<std::wstring>{W("chain/top.mp4"), W(throughLink + "/clip.mp4"),
                                         W("linked/z.mp4")}));
    ASSERT_EQ(walk.Refused().size(), 1u);
    EXPECT_EQ(walk.Refused().front().path, platform::Utf8ToWide(deep.FirstTooLong()));
    EXPECT_EQ(walk.Refused().front().error, ENAMETOOLONG);
    // A few dozen bytes per folder; a path resolved at every level is a
    // thousand times more.
    EXPECT_LT(walk.ResolvedPathBytes(), 100 * (deep.Depth() + 300));
}

// Past kWalkQuestionFiles files found in folders the walk asks once; no
// ends it where it is, yes walks on to the end. A stop ends it at the next
// entry, whatever the answer.
TEST_F(FolderWalkTest, AsksOnceWhenTheFilesFoundPassTheLimit) {
    const fs::path many = dir.File("many");
    fs::create_directories(many / "sub");
    for (size_t i = 0; i < kWalkQuestionFiles; ++i) {
        // A named number: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal + a temporary string.
        const std::string number = std::to_string(i);
        std::ofstream(many / ("f" + number + ".txt"));
    }
    std::ofstream(many / "sub" / "g1.txt");
    std::ofstream(many / "sub" / "g2.txt");
    Touch("few/a.mp4");
    struct Case {
        const char* label;
        std::vector<std::string> paths;
        bool answer;
        std::vector<size_t> asked;  // the counts the question was asked with
        size_t files;
        bool stopWhenAsked = false;  // a stop comes while the user answers
    };
    const Case cases[] = {
        {"no: the walk ends",
         {"many", "few"},
         false,
         {kWalkQuestionFiles + 1},
         kWalkQuestionFiles + 1},
        {"yes: every file",
         {"many", "few"},
         true,
         {kWalkQuestionFiles + 1},
         kWalkQuestionFiles + 3},
        {"at the limit: no question", {"many/sub", "few"}, false, {}, 3},
        {"yes, but a stop: the walk ends",
         {"many", "few"},
         true,
         {kWalkQuestionFiles + 1},
         kWalkQuestionFiles + 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<size_t> asked;
        const OutputWalkRule rule;
        std::stop_source stop;
        FolderWalk walk(
            rule,
            [&](size_t found) {
                asked.push_back(found);
                if (c.stopWhenAsked) stop.request_stop();
                return c.answer;
            },
            stop.get_token());
        for (const std::string& path : c.paths) walk.Add(W(path));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(walk.Stopped(), !c.asked.empty() && (!c.answer || c.stopWhenAsked));
        EXPECT_EQ(walk.Files().size(), c.files);
    }
}

// A locale made for the test from the system's locale sources; empty when
// they or localedef are not installed.
std::string MakeLocale(const fs::path& folder, const std::string& name, const char* source) {
    if (!fs::exists("/usr/bin/localedef") ||
        !fs::exists("/usr/share/i18n/locales/" + std::string(source))) {
        return "";
    }
    fhtest::ChildProcess localedef(
        {"/usr/bin/localedef", "-i", source, "-f", "UTF-8", (folder / name).string()}, {});
    const std::optional<int> code = localedef.WaitExit(std::chrono::seconds(60));
    return code == 0 ? name : "";
}

// Names in the order of the user's collation: accented letters among their
// base letters and case aside beyond ASCII, numbers by their value, ties by
// their bytes.
TEST_F(FolderWalkTest, OrdersNamesByTheUsersCollation) {
    const std::string locale = MakeLocale(dir.path(), "en_US.UTF-8", "en_US");
    if (locale.empty()) GTEST_SKIP() << "no locale sources (Debian package locales) to make en_US";
    for (const char* name : {"Ézzz.mp4", "clip10.mp4", "éaaa.mp4", "clip9.mp4", "Äpfel.mp4",
                             "Clip9.mp4", "clip09.mp4", "zebra.mp4", "Øre.mp4"}) {
        Touch(std::string("names/") + name);
    }
    const char* const saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LOCPATH", dir.path().c_str(), 1);
    setenv("LC_ALL", locale.c_str(), 1);
    const std::vector<std::wstring> files = Walked(W("names"));
    unsetenv("LOCPATH");
    if (saved) {
        setenv("LC_ALL", before.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    EXPECT_EQ(files, (std::vector<std::wstring>{
                         W("names/Äpfel.mp4"), W("names/Clip9.mp4"), W("names/clip09.mp4"),
                         W("names/clip9.mp4"), W("names/clip10.mp4"), W("names/éaaa.mp4"),
                         W("names/Ézzz.mp4"), W("names/Øre.mp4"), W("names/zebra.mp4")}));
}

}  // namespace
