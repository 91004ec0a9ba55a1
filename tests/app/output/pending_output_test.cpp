#include "app/output/pending_output.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/output/output_record.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

// When set, a mode change by name first swaps that name for a link to the
// other file: what whoever may write the folder can do at any moment.
std::string g_swapOnChmod;
std::string g_swapTo;

extern "C" int chmod(const char* path, mode_t mode) noexcept {
    using Chmod = int (*)(const char*, mode_t);
    static const Chmod real = reinterpret_cast<Chmod>(::dlsym(RTLD_NEXT, "chmod"));
    if (!g_swapOnChmod.empty() && g_swapOnChmod == path) {
        const std::string link = g_swapOnChmod + ".link";
        ::symlink(g_swapTo.c_str(), link.c_str());
        ::rename(link.c_str(), g_swapOnChmod.c_str());
    }
    return real(path, mode);
}

namespace {

std::wstring Wide(const fs::path& path) {
    return platform::Utf8ToWide(path.string());
}

fs::path Native(const std::wstring& path) {
    return fs::path(platform::WideToUtf8(path));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class PendingOutputTest : public ::testing::Test {
protected:
    // A commit adds to the record of written outputs: the test's own.
    void SetUp() override { ::setenv("XDG_DATA_HOME", home.path().c_str(), 1); }

    fhtest::TempDir home;
    fhtest::TempDir temp;
    std::wstring dir = Wide(temp.path());
};

TEST_F(PendingOutputTest, NothingUnderTheRealNameUntilCommitted) {
    WriteFile(temp.path() / "a.mp4", "earlier");
    PendingOutput first;
    PendingOutput second;
    ASSERT_EQ(first.Reserve(dir, L"a", L"mp4"), 0);
    // A live job's work file holds its name against other jobs.
    ASSERT_EQ(second.Reserve(dir, L"a", L"mp4"), 0);
    EXPECT_EQ(first.FinalPath(), dir + L"/a(1).mp4");
    EXPECT_EQ(second.FinalPath(), dir + L"/a(2).mp4");
    EXPECT_EQ(Native(first.WorkPath()).extension(), ".mp4");
    EXPECT_TRUE(IsWorkFileName(Native(first.WorkPath()).filename().string()));
    EXPECT_FALSE(fs::exists(Native(first.FinalPath())));

    WriteFile(Native(first.WorkPath()), "whole output");
    ASSERT_EQ(first.Commit(), 0);
    EXPECT_EQ(ReadFile(Native(first.FinalPath())), "whole output");
    EXPECT_EQ(ReadFile(temp.path() / "a.mp4"), "earlier");
    EXPECT_EQ(Names(temp.path()).size(), 3u);  // a.mp4, a(1).mp4, second's work file
}

TEST_F(PendingOutputTest, FailuresLeaveNoFileBehind) {
    {
        PendingOutput abandoned;
        ASSERT_EQ(abandoned.Reserve(dir, L"gone", L"mp4"), 0);
        WriteFile(Native(abandoned.WorkPath()), "half");
    }
    PendingOutput empty;
    ASSERT_EQ(empty.Reserve(dir, L"empty", L"mp4"), 0);
    EXPECT_EQ(empty.Commit(), ENODATA);
    EXPECT_TRUE(fs::is_empty(temp.path()));

    // The folder goes away while the job writes.
    const fs::path sub = temp.path() / "sub";
    fs::create_directory(sub);
    PendingOutput orphan;
    ASSERT_EQ(orphan.Reserve(Wide(sub), L"x", L"mp4"), 0);
    WriteFile(Native(orphan.WorkPath()), "data");
    fs::remove_all(sub);
    EXPECT_EQ(orphan.Commit(), ENOENT);
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(PendingOutputTest, ANameTakenMeanwhileMovesTheOutputToTheNextOne) {
    PendingOutput output;
    ASSERT_EQ(output.Reserve(dir, L"b", L"gif"), 0);
    WriteFile(Native(output.WorkPath()), "ours");
    WriteFile(temp.path() / "b.gif", "someone else's");
    ASSERT_EQ(output.Commit(), 0);
    EXPECT_EQ(output.FinalPath(), dir + L"/b(1).gif");
    EXPECT_EQ(ReadFile(temp.path() / "b.gif"), "someone else's");
    EXPECT_EQ(ReadFile(temp.path() / "b(1).gif"), "ours");
    // The output is recorded as the file it became, the other file not at all.
    const OutputRecord written = LoadWrittenOutputs();
    struct stat ours {};
    struct stat theirs {};
    ASSERT_EQ(::stat((temp.path() / "b(1).gif").c_str(), &ours), 0);
    ASSERT_EQ(::stat((temp.path() / "b.gif").c_str(), &theirs), 0);
    EXPECT_TRUE(written.HoldsFile((temp.path() / "b(1).gif").string(), ours));
    EXPECT_FALSE(written.HoldsFile((temp.path() / "b.gif").string(), theirs));
    EXPECT_EQ(written.Size(), 1u);
}

// Whoever may write the output folder can swap the work file's name for a
// link to another of the user's files before the commit; that file keeps its
// mode and is never published, and a plain output gets the mode of any new
// file of the user.
TEST_F(PendingOutputTest, TheModeGoesOnTheHeldFileNeverThroughItsName) {
    fhtest::TempDir home;
    const fs::path secret = home.path() / "secret.txt";
    WriteFile(secret, "private");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);

    PendingOutput plain;
    ASSERT_EQ(plain.Reserve(dir, L"plain", L"mp4"), 0);
    WriteFile(Native(plain.WorkPath()), "ours");
    ASSERT_EQ(plain.Commit(), 0);
    EXPECT_EQ(static_cast<mode_t>(fs::status(Native(plain.FinalPath())).permissions()),
              NewFileMode());

    PendingOutput swapped;
    ASSERT_EQ(swapped.Reserve(dir, L"swapped", L"mp4"), 0);
    WriteFile(Native(swapped.WorkPath()), "ours");
    const fs::path link = temp.path() / "link";
    fs::create_symlink(secret, link);
    fs::rename(link, Native(swapped.WorkPath()));
    // Nor is the link published under the output's name.
    EXPECT_EQ(swapped.Commit(), EPERM);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "swapped.mp4")));
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(secret), "private");

    // Swapped after the commit has checked the name: the mode still goes on
    // the held file.
    PendingOutput late;
    ASSERT_EQ(late.Reserve(dir, L"late", L"mp4"), 0);
    WriteFile(Native(late.WorkPath()), "ours");
    g_swapOnChmod = Native(late.WorkPath()).string();
    g_swapTo = secret.string();
    late.Commit();
    g_swapOnChmod.clear();
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PendingOutputTest, LeftoversOfAKilledRunGoAtTheNextReservation) {
    PendingOutput live;
    ASSERT_EQ(live.Reserve(dir, L"live", L"mp4"), 0);
    // What a killed job leaves: a work file nobody holds (the system dropped its lock).
    const fs::path stale = temp.path() / ".fvc-part.killed(1).mp4";
    WriteFile(stale, "half");
    WriteFile(temp.path() / "user.fvc-part.mp4", "not ours");

    PendingOutput next;
    ASSERT_EQ(next.Reserve(dir, L"killed", L"mp4"), 0);
    EXPECT_EQ(next.FinalPath(), dir + L"/killed.mp4");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(Native(live.WorkPath())));
    EXPECT_TRUE(fs::exists(temp.path() / "user.fvc-part.mp4"));
}

// Another job's staging file is unlocked for a moment before it takes its
// lock; a reservation running beside it must leave it, but not forever.
TEST_F(PendingOutputTest, AnUnlockedStagingFileGoesOnlyOnceItIsOld) {
    const fs::path fresh = temp.path() / ".fvc-part.~fresh1";
    const fs::path old = temp.path() / ".fvc-part.~old123";
    WriteFile(fresh, "");
    WriteFile(old, "");
    fs::last_write_time(old, fs::last_write_time(old) - std::chrono::minutes(5));

    PendingOutput output;
    ASSERT_EQ(output.Reserve(dir, L"c", L"mp4"), 0);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(old));
}

TEST_F(PendingOutputTest, ReservationErrorsCarryTheReason) {
    WriteFile(temp.path() / "plain", "x");
    struct Case {
        std::wstring dir;
        std::wstring ext;
        int error;
    };
    const Case cases[] = {
        {dir + L"/missing", L"mp4", ENOENT},
        {dir + L"/plain", L"mp4", ENOTDIR},
        {dir, std::wstring(300, L'x'), ENAMETOOLONG},  // no name could make it fit
    };
    for (const Case& c : cases) {
        PendingOutput output;
        EXPECT_EQ(output.Reserve(c.dir, L"a", c.ext), c.error) << platform::WideToUtf8(c.dir);
    }
    EXPECT_EQ(Names(temp.path()), std::set<std::string>{"plain"});
}

TEST_F(PendingOutputTest, LongNamesAreCutAtACharacterBoundaryToFit) {
    struct Case {
        const char* label;
        std::wstring name;
        std::wstring ext;
    };
    const Case cases[] = {
        // A 255-byte ".ts" name whose output is ".mp4".
        {"ascii", std::wstring(252, L'n'), L"mp4"},
        {"two-byte characters", std::wstring(140, L'\u00E9'), L"mp4"},
        {"three-byte characters", std::wstring(90, L'\u89C6'), L"mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PendingOutput first;
        PendingOutput second;  // gets the "(1)" suffix as well
        ASSERT_EQ(first.Reserve(dir, c.name, c.ext), 0);
        ASSERT_EQ(second.Reserve(dir, c.name, c.ext), 0);
        for (PendingOutput* output : {&first, &second}) {
            const std::string name = Native(output->FinalPath()).filename().string();
            EXPECT_LE(Native(output->WorkPath()).filename().string().size(), 255u);
            // Whole characters only: the name reads back as the same text.
            EXPECT_EQ(platform::WideToUtf8(platform::Utf8ToWide(name)), name);
            EXPECT_EQ(c.name.rfind(platform::Utf8ToWide(name).substr(0, 10), 0), 0u);
            WriteFile(Native(output->WorkPath()), "data");
            ASSERT_EQ(output->Commit(), 0);
            EXPECT_TRUE(fs::exists(Native(output->FinalPath())));
        }
        EXPECT_NE(Native(second.FinalPath()).filename().string().find("(1)."), std::string::npos);
    }
}

}  // namespace
