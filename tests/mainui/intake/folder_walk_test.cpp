// WalkFolder over real trees: every file of the tree, hidden ones too;
// links to folders walked once, so a link back up the tree ends.

#include "mainui/intake/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/utf.h"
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
    std::vector<std::wstring> Walked(const std::wstring& path) {
        std::vector<std::wstring> files;
        WalkFolder(path, files);
        std::sort(files.begin(), files.end());
        return files;
    }

    fhtest::TempDir dir;
};

TEST_F(FolderWalkTest, TakesEveryFileOfTheTreeAndEndsAtLinkLoops) {
    Touch("tree/a.mp4");
    Touch("tree/.hidden.mp4");
    Touch("tree/sub/b.mp4");
    Touch("tree/sub/deeper/c.txt");
    fs::create_directories(dir.File("tree/empty"));
    fs::create_directory_symlink(dir.File("tree"), dir.File("tree/sub/up"));
    fs::create_directory_symlink(dir.File("tree/sub"), dir.File("tree/loop"));
    fs::create_symlink(dir.File("tree/missing"), dir.File("tree/broken"));

    const std::vector<std::wstring> files = Walked(W("tree"));
    // The tree's files once each, whichever link reached a folder first.
    std::vector<std::wstring> names;
    for (const std::wstring& file : files) names.push_back(fs::path(file).filename().wstring());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L".hidden.mp4", L"a.mp4", L"b.mp4", L"c.txt"}));
    EXPECT_EQ(Walked(W("tree") + L"/"), files) << "a trailing slash walks the same folder";
}

TEST_F(FolderWalkTest, FilesAreThemselvesAndMissingPathsNothing) {
    Touch("one.mp4");
    fs::create_directories(dir.File("empty/inner"));
    const struct {
        std::wstring path;
        std::vector<std::wstring> files;
    } cases[] = {
        {W("one.mp4"), {W("one.mp4")}},
        {W("gone.mp4"), {}},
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
              (std::vector<std::wstring>{W("videos/Fernhollow Video Compressor old/d.mp4"),
                                         W("videos/a.mp4"), W("videos/sub/b.mp4")}));
}

}  // namespace
