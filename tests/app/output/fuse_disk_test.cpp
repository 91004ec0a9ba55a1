// Outputs written onto FAT and exFAT disks mounted through FUSE: neither has
// RENAME_NOREPLACE, hard links or modes, and FAT keeps local time in 2-second
// steps, so a remount with the driver in another zone moves every time.
// And onto a folder seen through bindfs, where a hard link is a node of its
// own: a lock taken through one name is not seen through the other; nor is
// one taken through another mount of the folder; with its driver gone, it is
// a disk that cannot answer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/output/output_record.h"
#include "app/output/pending_output.h"
#include "app/startup/leftover_work_files.h"
#include "base/files/drive_list.h"
#include "platform/utf.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

std::wstring Wide(const fs::path& path) {
    return platform::Utf8ToWide(path.string());
}

// The full path of a tool of the system; empty when it is not installed.
std::string Tool(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const fs::path path = fs::path(dir) / name;
        if (::access(path.c_str(), X_OK) == 0) return path.string();
    }
    return {};
}

bool IsMountPoint(const fs::path& dir) {
    struct stat at {};
    struct stat above {};
    return ::stat(dir.c_str(), &at) == 0 && ::stat((dir / "..").c_str(), &above) == 0 &&
           at.st_dev != above.st_dev;
}

bool Known(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && LoadWrittenOutputs().HoldsFile(file.string(), info);
}

enum class Disk { Fat, Exfat };

// A disk image of its own, formatted and mounted through FUSE in a temporary
// folder; unmounted, and its loop device freed, in every outcome.
class FuseDisk {
public:
    explicit FuseDisk(Disk kind) : kind_(kind) { fs::create_directory(Root()); }
    ~FuseDisk() {
        Unmount();
        if (!loop_.empty()) Run({Tool("losetup"), "--detach", loop_});
    }
    FuseDisk(const FuseDisk&) = delete;
    FuseDisk& operator=(const FuseDisk&) = delete;

    const fs::path& Root() const { return root_; }

    // Formats an image of `bytes` (FAT as FAT32, as sticks come) and mounts
    // it with the driver in the time zone `zone` (TZ's form): empty, or why
    // the machine cannot.
    std::string Make(const std::string& zone, uintmax_t bytes = uintmax_t{2} << 30) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
        const bool fat = kind_ == Disk::Fat;
        for (const char* tool :
             fat ? std::vector<const char*>{"fusefat", "mkfs.fat"}
                 : std::vector<const char*>{"mount.exfat-fuse", "mkfs.exfat", "losetup"}) {
            if (Tool(tool).empty()) return std::string(tool) + " is not installed";
        }
        { std::ofstream(image_.string(), std::ios::binary); }
        // Sparse.
        fs::resize_file(image_, bytes);
        const std::vector<std::string> format =
            fat ? std::vector<std::string>{Tool("mkfs.fat"), "-F", "32", image_.string()}
                : std::vector<std::string>{Tool("mkfs.exfat"), image_.string()};
        if (std::string why = Run(format); !why.empty()) {
            return why;
        }
        return Mount(zone);
    }

    // Mounts the formatted image again: empty, or why it failed.
    std::string Mount(const std::string& zone) {
        const std::vector<std::string> env = {"TZ=" + zone};
        if (kind_ == Disk::Fat) {
            // In the foreground, so that its end after the unmount, with the
            // image written, can be waited for.
            driver_ = std::make_unique<fhtest::ChildProcess>(
                std::vector<std::string>{Tool("fusefat"), "-f", "-o", "rw+", image_.string(),
                                         root_.string()},
                fhtest::ChildProcess::Options{env, errors_.string(), false, output_.string()});
            if (!fhtest::PollUntil([this] { return IsMountPoint(root_); }, fhtest::Scaled(30s))) {
                driver_.reset();
                return "fusefat did not mount: " + ReadFile(errors_);
            }
        } else {
            // The driver takes block devices only when run by root.
            if (loop_.empty()) {
                if (std::string why = Run({Tool("losetup"), "--find", "--show", image_.string()});
                    !why.empty()) {
                    return why;
                }
                loop_ = ReadFile(output_);
                while (!loop_.empty() && loop_.back() == '\n') loop_.pop_back();
            }
            // Unmounting a block device's FUSE mount waits for the driver.
            if (std::string why = Run({Tool("mount.exfat-fuse"), loop_, root_.string()}, env);
                !why.empty()) {
                return why;
            }
        }
        mounted_ = true;
        return {};
    }

    void Unmount() {
        if (!mounted_) return;
        mounted_ = false;
        EXPECT_EQ(Run({Tool("umount"), root_.string()}), "");
        if (driver_) {
            EXPECT_EQ(driver_->WaitExit(fhtest::Scaled(60s)), 0) << ReadFile(errors_);
            driver_.reset();
        }
    }

private:
    // Runs a tool to its end: empty, or what went wrong.
    std::string Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        fhtest::ChildProcess::Options options{std::move(env), errors_.string()};
        options.outputFile = output_.string();
        fhtest::ChildProcess child(args, options);
        const std::optional<int> code = child.WaitExit(fhtest::Scaled(60s));
        if (code == 0) return {};
        return args[0] + " failed: " + ReadFile(errors_);
    }

    Disk kind_;
    fhtest::TempDir folder_;
    fs::path image_ = folder_.path() / "disk.img";
    fs::path root_ = folder_.path() / "mnt";
    fs::path errors_ = folder_.path() / "errors.txt";
    fs::path output_ = folder_.path() / "output.txt";
    std::string loop_;
    std::unique_ptr<fhtest::ChildProcess> driver_;
    bool mounted_ = false;
};

// A folder of its own seen through bindfs, mounted in the foreground and
// unmounted in every outcome; seen through a second bindfs mount too when
// asked, as one share is seen from two computers: a lock taken through one
// mount is not seen through the other.
class BindMount {
public:
    BindMount() {
        fs::create_directory(under_);
        for (const fs::path& root : roots_) fs::create_directory(root);
    }
    ~BindMount() {
        for (size_t i = drivers_.size(); i-- > 0;) {
            fhtest::ChildProcess umount({Tool("umount"), roots_[i].string()},
                                        {{}, errors_.string()});
            EXPECT_EQ(umount.WaitExit(fhtest::Scaled(60s)), 0) << ReadFile(errors_);
            if (drivers_[i]) {
                EXPECT_EQ(drivers_[i]->WaitExit(fhtest::Scaled(60s)), 0) << ReadFile(errors_);
            }
        }
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    const fs::path& Root() const { return roots_[0]; }
    // The second mount of the same folder.
    const fs::path& Other() const { return roots_[1]; }

    // Mounts Root(), and Other() when `twice`: empty, or why the machine
    // cannot.
    std::string Mount(bool twice = false) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
        if (Tool("bindfs").empty()) return "bindfs is not installed";
        for (size_t i = 0; i < (twice ? 2u : 1u); ++i) {
            auto driver = std::make_unique<fhtest::ChildProcess>(
                std::vector<std::string>{Tool("bindfs"), "-f", under_.string(), roots_[i].string()},
                fhtest::ChildProcess::Options{{}, errors_.string()});
            if (!fhtest::PollUntil([&] { return IsMountPoint(roots_[i]); }, fhtest::Scaled(30s))) {
                return "bindfs did not mount: " + ReadFile(errors_);
            }
            drivers_.push_back(std::move(driver));
        }
        return {};
    }

    // Kills the driver of Root() and leaves its mount: every request on it
    // fails (ENOTCONN), as on a network folder whose server went.
    void Abandon() {
        drivers_[0]->Signal(SIGKILL);
        drivers_[0]->WaitStatus(fhtest::Scaled(60s));
        drivers_[0].reset();
    }

private:
    fhtest::TempDir folder_;
    fs::path under_ = folder_.path() / "under";
    fs::path roots_[2] = {folder_.path() / "mnt", folder_.path() / "mnt2"};
    fs::path errors_ = folder_.path() / "errors.txt";
    // One per mount made; a driver killed by Abandon() is null, its mount kept.
    std::vector<std::unique_ptr<fhtest::ChildProcess>> drivers_;
};

class FuseDiskTest : public ::testing::TestWithParam<Disk> {
protected:
    // Commits add to the record of written outputs: the test's own.
    void SetUp() override { ::setenv("XDG_DATA_HOME", home.path().c_str(), 1); }

    fhtest::TempDir home;
};

// Outputs are committed next to a user's file of the same name without
// replacing it, leave no work file, and stay known after a remount with the
// driver in another zone, as does an output copied there with its time.
TEST_P(FuseDiskTest, OutputsAreWrittenAndStayKnown) {
    FuseDisk disk(GetParam());
    if (const std::string why = disk.Make("UTC0"); !why.empty()) GTEST_SKIP() << why;
    const fs::path root = disk.Root();

    WriteFile(root / "a.mp4", "the user's");
    PendingOutput first;
    ASSERT_EQ(first.Reserve(Wide(root), L"a", L"mp4"), 0);
    WriteFile(platform::WideToUtf8(first.WorkPath()), std::string(100000, 'a'));
    ASSERT_EQ(first.Commit(), 0);
    EXPECT_EQ(first.FinalPath(), Wide(root / "a(1).mp4"));

    // The name is taken between the reservation and the commit.
    PendingOutput second;
    ASSERT_EQ(second.Reserve(Wide(root), L"b", L"mp4"), 0);
    WriteFile(platform::WideToUtf8(second.WorkPath()), std::string(100000, 'b'));
    WriteFile(root / "b.mp4", "theirs");
    ASSERT_EQ(second.Commit(), 0);
    EXPECT_EQ(second.FinalPath(), Wide(root / "b(1).mp4"));

    // Written elsewhere, copied onto the disk with its time.
    const fhtest::TempDir local;
    const fs::path written = local.path() / "c.mp4";
    WriteFile(written, std::string(100000, 'c'));
    // Both times, as a copy keeping them sets: the drivers drop a lone one.
    const timespec times[2] = {{1700000123, 456789000}, {1700000123, 456789000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
    {
        const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::optional<OutputId> id = OutputId::Read(fd);
        ::close(fd);
        ASSERT_TRUE(id && RememberWrittenOutput(*id));
    }
    // Written as a copy keeping times does: FAT takes no modes to copy.
    WriteFile(root / "c.mp4", ReadFile(written));
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "c.mp4").c_str(), times, 0), 0);

    const std::set<std::string> files = {"a.mp4", "a(1).mp4", "b.mp4", "b(1).mp4", "c.mp4"};
    EXPECT_EQ(Names(root), files);
    for (const char* zone : {"UTC0", "IST-5:30", "EST5"}) {
        SCOPED_TRACE(zone);
        disk.Unmount();
        ASSERT_EQ(disk.Mount(zone), "");
        EXPECT_EQ(Names(root), files);
        EXPECT_EQ(ReadFile(root / "a.mp4"), "the user's");
        EXPECT_EQ(ReadFile(root / "b.mp4"), "theirs");
        EXPECT_EQ(ReadFile(root / "a(1).mp4"), std::string(100000, 'a'));
        for (const char* output : {"a(1).mp4", "b(1).mp4", "c.mp4"}) {
            EXPECT_TRUE(Known(root / output)) << output;
        }
        EXPECT_FALSE(Known(root / "a.mp4"));
    }
}

// The test's own home: the driver's settings and the record of written
// outputs go there.
void UseHome(const fs::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
}

// The batch driver as a user runs it onto a FAT disk: with --out and next to
// the source, every row succeeds; after a remount with the driver in another
// zone, a walk of the disk finds the source and none of the outputs.
TEST(FuseDiskBatchTest, BatchRunWritesOntoFatAndKnowsItsOutputsThere) {
    const char* batchRun = std::getenv("FH_BATCH_RUN");
    ASSERT_NE(batchRun, nullptr);
    const fhtest::TempDir home;
    UseHome(home.path());
    FuseDisk disk(Disk::Fat);
    if (const std::string why = disk.Make("UTC0"); !why.empty()) GTEST_SKIP() << why;
    const fs::path root = disk.Root();
    fs::create_directory(root / "src");
    const fs::path source = root / "src" / "clip.mp4";
    WriteFile(source, ReadFile(fhtest::MediaPath("small_320x240.mp4")));

    const fs::path log = home.path() / "log.txt";
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), batchRun);
        fhtest::ChildProcess::Options options;
        options.outputFile = log.string();
        options.errorFile = log.string() + ".err";
        fhtest::ChildProcess child(arguments, options);
        return child.WaitExit(fhtest::Scaled(240s)).value_or(-1);
    };
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{"--out", (root / "out").string()},
          std::vector<std::string>{"--next-to-source"}}) {
        SCOPED_TRACE(where[0]);
        std::vector<std::string> arguments = where;
        arguments.insert(arguments.end(), {"--subdir", "0", "--", source.string()});
        EXPECT_EQ(run(arguments), 0) << ReadFile(log) << ReadFile(log.string() + ".err");
    }
    const std::set<std::string> sources = Names(root / "src");
    ASSERT_EQ(sources.size(), 2u);
    ASSERT_EQ(Names(root / "out").size(), 1u);

    disk.Unmount();
    ASSERT_EQ(disk.Mount("IST-5:30"), "");
    EXPECT_EQ(Names(root / "src"), sources);
    ASSERT_EQ(run({"--analyse-only", "--", root.string()}), 0) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("analysed=1 "), std::string::npos) << ReadFile(log);
}

class BindMountTest : public ::testing::Test {
protected:
    // Commits add to the record of written outputs: the test's own; the
    // batch driver keeps its settings there too.
    void SetUp() override {
        UseHome(home.path());
        if (const std::string why = mount.Mount(true); !why.empty()) GTEST_SKIP() << why;
    }

    // A job's reservation that lives while others reserve beside it.
    static void Reserve(PendingOutput& output, const fs::path& dir, const std::wstring& name) {
        ASSERT_EQ(output.Reserve(Wide(dir), name, L"mp4"), 0);
        WriteFile(platform::WideToUtf8(output.WorkPath()), std::string(100000, 'x'));
    }

    fhtest::TempDir home;
    BindMount mount;
};

// Jobs of one process side by side: each reservation sweeps the folder, and
// none of them takes another's live work file for a leftover.
TEST_F(BindMountTest, LiveWorkFilesOfOtherJobsStay) {
    const fs::path root = mount.Root();
    PendingOutput outputs[3];
    for (int i = 0; i < 3; ++i) Reserve(outputs[i], root, L"clip" + std::to_wstring(i));
    for (PendingOutput& output : outputs) {
        ASSERT_EQ(output.Commit(), 0);
        EXPECT_EQ(ReadFile(platform::WideToUtf8(output.FinalPath())), std::string(100000, 'x'));
    }
    EXPECT_EQ(Names(root), (std::set<std::string>{"clip0.mp4", "clip1.mp4", "clip2.mp4"}));
}

// Another process's batch into the same folder, with jobs side by side:
// this job's work file stays, and every output of both is whole.
TEST_F(BindMountTest, ABatchOfAnotherProcessLeavesALiveWorkFile) {
    const char* batchRun = std::getenv("FH_BATCH_RUN");
    ASSERT_NE(batchRun, nullptr);
    const fs::path root = mount.Root();
    PendingOutput ours;
    Reserve(ours, root, L"ours");

    const fs::path sources = home.path() / "sources";
    fs::create_directory(sources);
    std::vector<std::string> arguments = {batchRun, "--out",  root.string(), "--subdir",
                                          "0",      "--jobs", "3",           "--"};
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        fs::copy_file(fhtest::MediaPath("small_320x240.mp4"), sources / name);
        arguments.push_back((sources / name).string());
    }
    const fs::path log = home.path() / "log.txt";
    {
        fhtest::ChildProcess other(arguments, {{}, log.string() + ".err", false, log.string()});
        EXPECT_EQ(other.WaitExit(fhtest::Scaled(240s)), 0)
            << ReadFile(log) << ReadFile(log.string() + ".err");
    }
    ASSERT_EQ(ours.Commit(), 0);
    EXPECT_EQ(ReadFile(root / "ours.mp4"), std::string(100000, 'x'));
    EXPECT_EQ(Names(root), (std::set<std::string>{"a.mp4", "b.mp4", "c.mp4", "ours.mp4"}));
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        EXPECT_GT(fs::file_size(root / name), 0u) << name;
        EXPECT_TRUE(Known(root / name)) << name;
    }
}

// A mount that cannot answer gives no figure of free space: not 0 bytes,
// which would refuse every start there, nor the figure of the disk it is
// mounted on.
TEST_F(BindMountTest, AMountThatCannotAnswerGivesNoFigure) {
    const fs::path root = mount.Root();
    ASSERT_TRUE(ShareCode::GetDiskFreeBytes(Wide(root / "out")).has_value());
    mount.Abandon();
    for (const fs::path& path : {root, root / "out", root / "out" / "sub"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(ShareCode::GetDiskFreeBytes(Wide(path)), std::nullopt);
        EXPECT_EQ(ShareCode::SystemDiskQuery().FreeBytes(Wide(path)), std::nullopt);
    }
}

// One folder seen through two mounts, as one share seen from two computers:
// a batch writes through one; another batch, or a start's sweep, goes
// through the other, where none of the batch's locks is seen. The batch's
// live work files stay, and every output of both is whole.
TEST_F(BindMountTest, ASweepThroughAnotherMountLeavesLiveWorkFiles) {
    const char* batchRun = std::getenv("FH_BATCH_RUN");
    ASSERT_NE(batchRun, nullptr);
    const fs::path sources = home.path() / "sources";
    fs::create_directory(sources);
    // Long enough that the jobs still write when the other side sweeps.
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=20 "
        "-c:v libx264 -preset ultrafast '" +
        (sources / "a.mp4").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const char* name : {"b.mp4", "c.mp4"}) fs::copy_file(sources / "a.mp4", sources / name);
    fs::copy_file(fhtest::MediaPath("small_320x240.mp4"), sources / "d.mp4");

    struct Case {
        const char* what;
        bool batch;  // else the start's sweep of the stored output folder
    };
    for (const Case& c : {Case{"batch", true}, Case{"start", false}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = mount.Root() / c.what;
        const fs::path seenElsewhere = mount.Other() / c.what;
        fs::create_directory(out);
        const fs::path log = home.path() / (std::string(c.what) + ".txt");
        fhtest::ChildProcess first({batchRun, "--out", out.string(), "--subdir", "0", "--jobs", "3",
                                    "--", (sources / "a.mp4").string(),
                                    (sources / "b.mp4").string(), (sources / "c.mp4").string()},
                                   {{}, log.string() + ".err", false, log.string()});
        ASSERT_TRUE(fhtest::PollUntil(
            [&] {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(out, error)) {
                    if (IsWorkFileName(entry.path().filename().string()) &&
                        entry.file_size(error) > 4096) {
                        return true;
                    }
                }
                return false;
            },
            fhtest::Scaled(60s)))
            << ReadFile(log.string() + ".err");

        std::set<std::string> outputs = {"a.mp4", "b.mp4", "c.mp4"};
        if (c.batch) {
            const fs::path otherLog = home.path() / "other.txt";
            fhtest::ChildProcess other({batchRun, "--out", seenElsewhere.string(), "--subdir", "0",
                                        "--", (sources / "d.mp4").string()},
                                       {{}, otherLog.string() + ".err", false, otherLog.string()});
            EXPECT_EQ(other.WaitExit(fhtest::Scaled(240s)), 0)
                << ReadFile(otherLog) << ReadFile(otherLog.string() + ".err");
            outputs.insert("d.mp4");
        } else {
            RemoveLeftoverWorkFiles(Wide(seenElsewhere));
        }
        EXPECT_EQ(first.WaitExit(fhtest::Scaled(240s)), 0)
            << ReadFile(log) << ReadFile(log.string() + ".err");
        EXPECT_EQ(Names(out), outputs);
        for (const std::string& name : outputs) {
            std::error_code error;
            EXPECT_GT(fs::file_size(out / name, error), 0u) << name;
            EXPECT_TRUE(Known(out / name)) << name;
        }
    }
}

class FuseSmallStickTest : public ::testing::TestWithParam<Disk> {};

// A 256 MiB stick with the clip on it, outputs next to their sources: the
// small output is written there. fusefat reports no size at all for such a
// FAT32 disk; the exFAT driver reports its 256 MiB.
TEST_P(FuseSmallStickTest, BatchRunWritesASmallOutputNextToItsSource) {
    const char* batchRun = std::getenv("FH_BATCH_RUN");
    ASSERT_NE(batchRun, nullptr);
    const fhtest::TempDir home;
    UseHome(home.path());
    FuseDisk disk(GetParam());
    if (const std::string why = disk.Make("UTC0", uintmax_t{256} << 20); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const fs::path root = disk.Root();
    WriteFile(root / "clip.mp4", ReadFile(fhtest::MediaPath("small_320x240.mp4")));

    const fs::path log = home.path() / "log.txt";
    fhtest::ChildProcess::Options options;
    options.outputFile = log.string();
    options.errorFile = log.string() + ".err";
    fhtest::ChildProcess child(
        {batchRun, "--next-to-source", "--subdir", "0", "--", (root / "clip.mp4").string()},
        options);
    EXPECT_EQ(child.WaitExit(fhtest::Scaled(240s)), 0)
        << ReadFile(log) << ReadFile(log.string() + ".err");
    EXPECT_EQ(ReadFile(log).find("Insufficient disk space"), std::string::npos) << ReadFile(log);
    ASSERT_EQ(Names(root), (std::set<std::string>{"clip.mp4", "clip(1).mp4"}));
    EXPECT_GT(fs::file_size(root / "clip(1).mp4"), 0u);
    EXPECT_TRUE(Known(root / "clip(1).mp4"));
}

INSTANTIATE_TEST_SUITE_P(Disks, FuseSmallStickTest, ::testing::Values(Disk::Fat, Disk::Exfat),
                         [](const ::testing::TestParamInfo<Disk>& disk) {
                             return disk.param == Disk::Fat ? "Fat" : "Exfat";
                         });

INSTANTIATE_TEST_SUITE_P(Disks, FuseDiskTest, ::testing::Values(Disk::Fat, Disk::Exfat),
                         [](const ::testing::TestParamInfo<Disk>& disk) {
                             return disk.param == Disk::Fat ? "Fat" : "Exfat";
                         });

}  // namespace
