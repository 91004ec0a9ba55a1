// What a killed updater left beside the program folder goes at the next
// update; nothing else beside it does.

#include "programs/voup/program_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

struct Leftover {
    const char* what;
    std::string name;  // beside the program folder
    bool removed;
};

TEST(ProgramFolderLeftovers, OnlyFoldersOfEndedUpdatersGo) {
    fhtest::TempDir root;
    const fs::path app = root.path() / "fhvideocompressor";
    fs::create_directories(app / "resources");
    const std::string dead = std::to_string(EndedPid());
    const std::string alive = std::to_string(getppid());
    const Leftover cases[] = {
        {"an unpacked new version", ".fhvideocompressor.new-" + dead + "-0", true},
        {"a folder parked during a swap", ".fhvideocompressor.swap-" + dead + "-3", true},
        {"an updater still running", ".fhvideocompressor.new-" + alive + "-0", false},
        {"another program's", ".otherprogram.new-" + dead + "-0", false},
        {"no process id", ".fhvideocompressor.new-abc-0", false},
        {"no number after the id", ".fhvideocompressor.new-" + dead, false},
        {"not hidden", "fhvideocompressor.new-" + dead + "-0", false},
    };
    for (const Leftover& item : cases) {
        fs::create_directories(root.path() / item.name / "lib");
    }
    // A link with a leftover's name: what it points to is not the updater's.
    const fs::path kept = root.path() / "kept";
    fs::create_directories(kept);
    fs::create_directory_symlink(kept, root.path() / (".fhvideocompressor.new-" + dead + "-9"));

    EXPECT_EQ(voup::RemoveLeftoversBeside(app.string()), 2);
    for (const Leftover& item : cases) {
        EXPECT_EQ(fs::exists(root.path() / item.name), !item.removed) << item.what;
    }
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_directory(app / "resources"));
}

TEST(ProgramFolderLeftovers, NothingGoesWhileTheProgramFolderIsMissing) {
    // Then a folder parked during a swap may be the only copy of the program.
    fhtest::TempDir root;
    const fs::path parked =
        root.path() / (".fhvideocompressor.swap-" + std::to_string(EndedPid()) + "-0");
    fs::create_directories(parked);
    EXPECT_EQ(voup::RemoveLeftoversBeside((root.path() / "fhvideocompressor").string()), 0);
    EXPECT_TRUE(fs::is_directory(parked));
}

}  // namespace
