#include "app/output/pending_output.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/output/output_record.h"
#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/test_media.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A file system without RENAME_NOREPLACE, hard links and modes, as FAT
// through FUSE is: the flag is refused with EINVAL, a link with EPERM, a mode
// change with ENOSYS.
bool g_likeFat = false;
// When set, the next plain rename fails with this errno.
int g_renameFails = 0;
// When set, what another writer does to the target just as that rename fails.
void (*g_beforeFailedRename)(const char* to) = nullptr;
// When set, the first look at this name finds that another writer replaced
// what is there with a file of its own.
std::string g_takenOverAt;

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) noexcept {
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const Renameat2 real = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
    if (g_likeFat && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    using Fchmod = int (*)(int, mode_t);
    static const Fchmod real = reinterpret_cast<Fchmod>(::dlsym(RTLD_NEXT, "fchmod"));
    if (g_likeFat) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, mode);
}

extern "C" int link(const char* from, const char* to) noexcept {
    using Link = int (*)(const char*, const char*);
    static const Link real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    if (g_likeFat) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (g_renameFails != 0) {
        if (g_beforeFailedRename != nullptr) std::exchange(g_beforeFailedRename, nullptr)(to);
        errno = std::exchange(g_renameFails, 0);
        return -1;
    }
    return real(from, to);
}

// When set, a sweep of this folder runs just before the next lock is taken:
// in the moment a new work file is not locked yet.
std::wstring g_sweepBeforeLock;

// What the next lock meets.
enum class LockMeets {
    Nothing,
    // Another open of the file holds it, and lets go only while this
    // locker waits for it (a sweeper's test lock).
    AnotherHolder,
    // A signal interrupts the wait.
    ASignal,
    // The file system refuses locks (ENOLCK).
    AFailure,
};
LockMeets g_lockMeets = LockMeets::Nothing;

extern "C" int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (!g_sweepBeforeLock.empty()) {
        RemoveStaleWorkFiles(std::exchange(g_sweepBeforeLock, {}));
    }
    switch (std::exchange(g_lockMeets, LockMeets::Nothing)) {
        case LockMeets::Nothing:
            break;
        case LockMeets::AnotherHolder: {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            const int other = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
            if (other < 0 || real(other, LOCK_EX | LOCK_NB) != 0) std::abort();
            // A locker that does not wait gives up here.
            const int tried = real(fd, operation | LOCK_NB);
            const int error = errno;
            ::close(other);
            if (tried == 0 || (operation & LOCK_NB) != 0) {
                errno = error;
                return tried;
            }
            break;
        }
        case LockMeets::ASignal:
            errno = EINTR;
            return -1;
        case LockMeets::AFailure:
            errno = ENOLCK;
            return -1;
    }
    return real(fd, operation);
}

extern "C" int lstat(const char* path, struct stat* info) noexcept {
    using Lstat = int (*)(const char*, struct stat*);
    static const Lstat real = reinterpret_cast<Lstat>(::dlsym(RTLD_NEXT, "lstat"));
    if (!g_takenOverAt.empty() && g_takenOverAt == path) {
        g_takenOverAt.clear();
        ::unlink(path);
        std::ofstream(path, std::ios::binary) << "theirs";
    }
    return real(path, info);
}

namespace {

// The file system above for as long as it lives.
struct LikeFat {
    LikeFat() { g_likeFat = true; }
    ~LikeFat() {
        g_likeFat = false;
        g_renameFails = 0;
        g_beforeFailedRename = nullptr;
        g_takenOverAt.clear();
    }
};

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

// The threads of this process, from the kernel's list of them.
size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// True once the process has `count` threads: a thread joined may still be
// listed for a moment.
bool ThreadsBecome(size_t count) {
    return fhtest::PollUntil([count] { return ThreadCount() == count; }, fhtest::Scaled(10s));
}

// A reservation starts the work file's touch (work_file_touch.h), which
// keeps it live to a sweep through another mount while the job writes
// nothing; the commit ends it, and so does a work file left uncommitted.
TEST_F(PendingOutputTest, AReservationKeepsItsWorkFileTouchedUntilItEnds) {
    const size_t before = ThreadCount();
    {
        PendingOutput output;
        ASSERT_EQ(output.Reserve(dir, L"a", L"mp4"), 0);
        EXPECT_EQ(ThreadCount(), before + 1) << "no touch for the work file";
        WriteFile(Native(output.WorkPath()), "whole output");
        ASSERT_EQ(output.Commit(), 0);
        EXPECT_TRUE(ThreadsBecome(before)) << "the touch outlived the commit";
    }
    {
        PendingOutput output;
        ASSERT_EQ(output.Reserve(dir, L"b", L"mp4"), 0);
        EXPECT_EQ(ThreadCount(), before + 1) << "no touch for the work file";
    }
    EXPECT_TRUE(ThreadsBecome(before)) << "the touch outlived its work file";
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

// A failed run removes what it wrote itself; the next job of the same name
// may take that work file's name before the failed job lets go of its own.
TEST_F(PendingOutputTest, AFailedJobLeavesTheWorkFileOfTheNextJobOfItsName) {
    auto failed = std::make_unique<PendingOutput>();
    ASSERT_EQ(failed->Reserve(dir, L"c", L"mp4"), 0);
    fs::remove(Native(failed->WorkPath()));
    PendingOutput next;
    ASSERT_EQ(next.Reserve(dir, L"c", L"mp4"), 0);
    ASSERT_EQ(next.WorkPath(), failed->WorkPath());
    WriteFile(Native(next.WorkPath()), "next output");
    failed.reset();
    ASSERT_EQ(next.Commit(), 0);
    EXPECT_EQ(ReadFile(Native(next.FinalPath())), "next output");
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

// Where neither RENAME_NOREPLACE nor a hard link (nor a mode) exists, the name is
// reserved as an empty file of the job's own and the output renamed onto it:
// a user's file is still never replaced, and a failed commit leaves nothing
// under the real name.
TEST_F(PendingOutputTest, WithoutHardLinksTheCommitStillNeverReplacesAFile) {
    const LikeFat fileSystem;
    WriteFile(temp.path() / "a.mp4", "earlier");
    PendingOutput plain;
    ASSERT_EQ(plain.Reserve(dir, L"a", L"mp4"), 0);
    WriteFile(Native(plain.WorkPath()), "ours");
    ASSERT_EQ(plain.Commit(), 0);
    EXPECT_EQ(plain.FinalPath(), dir + L"/a(1).mp4");
    EXPECT_EQ(ReadFile(Native(plain.FinalPath())), "ours");

    // A file that took the name meanwhile, before the reservation or
    // between the reservation and the rename, is kept.
    PendingOutput early;
    ASSERT_EQ(early.Reserve(dir, L"b", L"mp4"), 0);
    WriteFile(Native(early.WorkPath()), "ours");
    WriteFile(temp.path() / "b.mp4", "someone else's");
    ASSERT_EQ(early.Commit(), 0);
    EXPECT_EQ(early.FinalPath(), dir + L"/b(1).mp4");
    EXPECT_EQ(ReadFile(temp.path() / "b.mp4"), "someone else's");

    PendingOutput late;
    ASSERT_EQ(late.Reserve(dir, L"c", L"mp4"), 0);
    WriteFile(Native(late.WorkPath()), "ours");
    g_takenOverAt = Native(late.FinalPath()).string();
    ASSERT_EQ(late.Commit(), 0);
    EXPECT_EQ(late.FinalPath(), dir + L"/c(1).mp4");
    EXPECT_EQ(ReadFile(temp.path() / "c.mp4"), "theirs");
    EXPECT_EQ(ReadFile(temp.path() / "c(1).mp4"), "ours");

    // The rename onto the reservation fails: its real cause is told, and
    // neither the reservation nor the work file is left.
    PendingOutput failing;
    ASSERT_EQ(failing.Reserve(dir, L"d", L"mp4"), 0);
    WriteFile(Native(failing.WorkPath()), "ours");
    g_renameFails = ENOSPC;
    EXPECT_EQ(failing.Commit(), ENOSPC);
    EXPECT_EQ(Names(temp.path()), (std::set<std::string>{"a.mp4", "a(1).mp4", "b.mp4", "b(1).mp4",
                                                         "c.mp4", "c(1).mp4"}));
}

// Where the output is renamed onto a reservation of its own and that rename
// fails, the reservation goes only while it is still the job's empty file:
// another writer who wrote into the name or put a file of their own there
// meanwhile keeps it.
TEST_F(PendingOutputTest, WithoutHardLinksAFailedCommitLeavesAnotherWritersFile) {
    const LikeFat fileSystem;
    struct Case {
        const char* name;
        void (*takeOver)(const char* path);
    };
    const Case cases[] = {
        {"written",
         [](const char* path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "theirs";
         }},
        {"replaced",
         [](const char* path) {
             ::unlink(path);
             std::ofstream(path, std::ios::binary) << "theirs";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingOutput output;
        ASSERT_EQ(output.Reserve(dir, platform::Utf8ToWide(c.name), L"mp4"), 0);
        WriteFile(Native(output.WorkPath()), "ours");
        g_renameFails = ENOSPC;
        g_beforeFailedRename = c.takeOver;
        EXPECT_EQ(output.Commit(), ENOSPC);
        EXPECT_EQ(ReadFile(temp.path() / (std::string(c.name) + ".mp4")), "theirs");
    }
    EXPECT_EQ(Names(temp.path()), (std::set<std::string>{"written.mp4", "replaced.mp4"}));
}

// A sweep in the moment between a work file's creation and its lock takes it
// for a leftover; the reservation sees its name gone and makes it again.
TEST_F(PendingOutputTest, AWorkFileSweptBeforeItsLockIsMadeAgain) {
    PendingOutput output;
    g_sweepBeforeLock = dir;
    ASSERT_EQ(output.Reserve(dir, L"a", L"mp4"), 0);
    ASSERT_TRUE(g_sweepBeforeLock.empty());
    EXPECT_EQ(output.FinalPath(), dir + L"/a.mp4");
    WriteFile(Native(output.WorkPath()), "ours");
    ASSERT_EQ(output.Commit(), 0);
    EXPECT_EQ(ReadFile(temp.path() / "a.mp4"), "ours");
    EXPECT_EQ(Names(temp.path()), std::set<std::string>{"a.mp4"});
}

// Another holder of a new work file's lock (a sweeper's test lock) is waited
// for, and so is the lock when a signal interrupts the wait: the
// reservation does not fail for either.
TEST_F(PendingOutputTest, TheLockOfANewWorkFileIsWaitedFor) {
    for (const LockMeets meets : {LockMeets::AnotherHolder, LockMeets::ASignal}) {
        SCOPED_TRACE(meets == LockMeets::AnotherHolder ? "another holder" : "a signal");
        PendingOutput output;
        g_lockMeets = meets;
        ASSERT_EQ(output.Reserve(dir, L"a", L"mp4"), 0);
        ASSERT_EQ(g_lockMeets, LockMeets::Nothing);
        // Held now: nobody else gets it.
        const int other = ::open(Native(output.WorkPath()).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        WriteFile(Native(output.WorkPath()), "ours");
        ASSERT_EQ(output.Commit(), 0);
        EXPECT_EQ(ReadFile(temp.path() / "a.mp4"), "ours");
        fs::remove(temp.path() / "a.mp4");
    }
}

// A work file that could not be locked would pass for a leftover: the
// reservation fails with the reason and removes it.
TEST_F(PendingOutputTest, ANewWorkFileWhoseLockFailsIsRemoved) {
    PendingOutput output;
    g_lockMeets = LockMeets::AFailure;
    EXPECT_EQ(output.Reserve(dir, L"a", L"mp4"), ENOLCK);
    EXPECT_EQ(Names(temp.path()), std::set<std::string>{});
}

// Backdated, as a file nothing changed for `age`.
void Age(const fs::path& file, std::chrono::seconds age) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

TEST_F(PendingOutputTest, LeftoversOfAKilledRunGoAtTheNextReservation) {
    PendingOutput live;
    ASSERT_EQ(live.Reserve(dir, L"live", L"mp4"), 0);
    Age(Native(live.WorkPath()), std::chrono::hours(1));
    // What a killed job leaves: a work file nobody holds (the system dropped
    // its lock) and nothing changed since.
    const fs::path stale = temp.path() / ".fvc-part.killed(1).mp4";
    WriteFile(stale, "half");
    Age(stale, std::chrono::minutes(11));
    WriteFile(temp.path() / "user.fvc-part.mp4", "not ours");

    PendingOutput next;
    ASSERT_EQ(next.Reserve(dir, L"killed", L"mp4"), 0);
    EXPECT_EQ(next.FinalPath(), dir + L"/killed.mp4");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(Native(live.WorkPath())));
    EXPECT_TRUE(fs::exists(temp.path() / "user.fvc-part.mp4"));
}

// A lock taken through another mount of the folder (a share another
// computer writes into) is not seen here, so a work file nobody is seen to
// hold goes only once nothing changed it for minutes; so does an earlier
// version's staging file, unlocked for a moment before its job takes it.
TEST_F(PendingOutputTest, AnUnlockedWorkFileGoesOnlyOnceNothingChangedItForMinutes) {
    using std::chrono::minutes;
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool goes;
    };
    const Case cases[] = {
        {".fvc-part.just-written.mp4", minutes(0), false},
        {".fvc-part.quiet.mp4", minutes(9), false},
        // Stamped by a computer whose clock is ahead.
        {".fvc-part.ahead.mp4", -minutes(30), false},
        {".fvc-part.left-by-a-killed-run.mp4", minutes(11), true},
        {".fvc-part.~fresh1", minutes(0), false},
        {".fvc-part.~old123", minutes(11), true},
    };
    for (const Case& c : cases) {
        WriteFile(temp.path() / c.name, "");
        Age(temp.path() / c.name, c.age);
    }

    PendingOutput output;
    ASSERT_EQ(output.Reserve(dir, L"c", L"mp4"), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(temp.path() / c.name), !c.goes) << c.name;
    }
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
