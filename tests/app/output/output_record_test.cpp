// The record of written outputs: an output is known by its identity, not its
// name; the record stays bounded, survives whatever sits in its place, and
// merges the entries of writers that run at once.

#include "app/output/output_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A made-up file identity, one per number.
struct stat Made(uint64_t number) {
    struct stat info {};
    info.st_dev = 7;
    info.st_ino = number;
    info.st_size = static_cast<off_t>(number * 3);
    info.st_mtim.tv_sec = 1700000000;
    info.st_mtim.tv_nsec = static_cast<long>(number % 1000000000);
    return info;
}

class OutputRecordTest : public ::testing::Test {
protected:
    fhtest::TempDir dir;
    std::string record = dir.File("outputs.list");
};

// A file stays an output while it is the file that was written; edited,
// touched or replaced under its name, it is a source again.
TEST_F(OutputRecordTest, KnowsAnOutputByItsIdentityNotItsName) {
    const fs::path output = dir.path() / "clip(1).mp4";
    WriteFile(output, "output bytes");
    ASSERT_TRUE(RememberOutput(record, StatOf(output)));
    EXPECT_TRUE(OutputRecord::Load(record).Holds(StatOf(output)));

    const struct {
        const char* label;
        void (*change)(const fs::path& file);
    } cases[] = {
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"touched",
         [](const fs::path& file) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        {"replaced by a file of the same size",
         [](const fs::path& file) {
             const fs::path other = file.string() + ".new";
             WriteFile(other, "output bytes");
             const struct stat before = StatOf(file);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             fs::rename(other, file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(output, "output bytes");
        ASSERT_TRUE(RememberOutput(record, StatOf(output)));
        c.change(output);
        EXPECT_FALSE(OutputRecord::Load(record).Holds(StatOf(output)));
    }
    // Another file of the same name elsewhere is no output either.
    fs::create_directory(dir.path() / "elsewhere");
    WriteFile(dir.path() / "elsewhere/clip(1).mp4", "output bytes");
    EXPECT_FALSE(OutputRecord::Load(record).Holds(StatOf(dir.path() / "elsewhere/clip(1).mp4")));
}

// Beyond the cap the oldest entries go, in the record on disk too.
TEST_F(OutputRecordTest, KeepsTheNewestEntriesUpToItsCap) {
    OutputRecord full;
    for (uint64_t i = 1; i <= OutputRecord::kCap; ++i) full.Add(OutputId::Of(Made(i)));
    WriteFile(record, full.Serialized());
    ASSERT_TRUE(RememberOutput(record, Made(OutputRecord::kCap + 1)));
    ASSERT_TRUE(RememberOutput(record, Made(OutputRecord::kCap + 2)));
    ASSERT_TRUE(RememberOutput(record, Made(5)));  // known already: no new entry

    const OutputRecord loaded = OutputRecord::Load(record);
    EXPECT_EQ(loaded.Entries().size(), OutputRecord::kCap);
    EXPECT_FALSE(loaded.Holds(Made(1)));
    EXPECT_FALSE(loaded.Holds(Made(2)));
    for (const uint64_t kept : {uint64_t{3}, uint64_t{5}, OutputRecord::kCap + 2}) {
        EXPECT_TRUE(loaded.Holds(Made(kept))) << kept;
    }
}

// Whatever takes the record's place reads as an empty record without
// blocking, and the next output replaces it with a proper record; what a
// link there points to is never written.
TEST_F(OutputRecordTest, AnythingButARecordInItsPlaceReadsEmptyAndIsReplaced) {
    const std::string target = dir.File("target.txt");
    const struct {
        const char* label;
        void (*make)(const std::string& record, const std::string& target);
        bool writable;
    } cases[] = {
        {"a FIFO",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         true},
        {"a link to a FIFO",
         [](const std::string& path, const std::string& file) {
             ASSERT_EQ(::mkfifo((file + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(file + ".fifo", path);
         },
         true},
        {"a link to a file of the user",
         [](const std::string& path, const std::string& file) {
             WriteFile(file, "the user's notes\n");
             fs::create_symlink(file, path);
         },
         true},
        {"garbage",
         [](const std::string& path, const std::string&) {
             WriteFile(path, "\x00\xff 12 x\n\n1 2\n-\n9 9 9 9 9 9\n"s);
         },
         true},
        {"a file larger than any record",
         [](const std::string& path, const std::string&) {
             WriteFile(path, std::string(2 * 1024 * 1024, '1'));
         },
         true},
        {"a folder",
         [](const std::string& path, const std::string&) { fs::create_directory(path); }, false},
    };
    // Read only: a device is never put in the record's place to be written.
    const std::string device = dir.File("device");
    fs::create_symlink("/dev/zero", device);
    EXPECT_TRUE(OutputRecord::Load(device).Empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(record);
        c.make(record, target);
        EXPECT_TRUE(OutputRecord::Load(record).Empty());
        EXPECT_EQ(RememberOutput(record, Made(42)), c.writable);
        if (c.writable) {
            const OutputRecord loaded = OutputRecord::Load(record);
            EXPECT_EQ(loaded.Entries().size(), 1u);
            EXPECT_TRUE(loaded.Holds(Made(42)));
        }
    }
    EXPECT_TRUE(fs::is_fifo(target + ".fifo"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's notes\n");
}

// The window and batch_run may write at once: every entry of every writer
// is kept.
TEST_F(OutputRecordTest, WritersAtOnceLoseNoEntry) {
    constexpr int kWriters = 6;
    constexpr int kEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(RememberOutput(record, Made(static_cast<uint64_t>(w * 100 + i + 1))));
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    const OutputRecord loaded = OutputRecord::Load(record);
    EXPECT_EQ(loaded.Entries().size(), static_cast<size_t>(kWriters * kEach));
}

}  // namespace
