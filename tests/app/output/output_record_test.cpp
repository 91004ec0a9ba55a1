// The record of written outputs: an output is known by what it holds, not by
// its name or its disk's numbers; the record stays bounded, survives whatever
// sits in its place, and keeps the entries of writers that run at once.

#include "app/output/output_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text/md5.h"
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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

OutputId IdOf(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const std::optional<OutputId> id = OutputId::Read(fd);
    ::close(fd);
    EXPECT_TRUE(id.has_value()) << path;
    return id.value_or(OutputId{});
}

bool Held(const std::string& record, const fs::path& file) {
    return OutputRecord::Load(record).HoldsFile(file.string(), StatOf(file));
}

void SetTimes(const fs::path& path, timespec modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The same bytes and modification time under another name: what a disk that
// came back under another device, with its inodes numbered afresh, shows.
void CopyKeepingTime(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    SetTimes(to, StatOf(from).st_mtim);
}

// A made-up identity, one per number.
OutputId Made(uint64_t number) {
    OutputId id;
    id.size = static_cast<int64_t>(number * 3);
    id.mtimeSeconds = 1700000000;
    id.mtimeNanoseconds = static_cast<int64_t>(number % 1000000000);
    ShareCode::Md5Buffer(&number, sizeof number, id.ends);
    return id;
}

// Bytes that differ all along, so that a change anywhere changes them.
std::string Bytes(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

class OutputRecordTest : public ::testing::Test {
protected:
    fhtest::TempDir dir;
    std::string record = dir.File("outputs.list");
};

// A file stays an output while it holds what was written; edited, touched
// or replaced under its name, it is a source again, and a file of the same
// name elsewhere never was one.
TEST_F(OutputRecordTest, KnowsAnOutputByWhatItHoldsNotItsName) {
    const fs::path output = dir.path() / "clip(1).mp4";
    const std::string written = Bytes(300 * 1024, 'a');
    const struct {
        const char* label;
        void (*change)(const fs::path& file);
    } cases[] = {
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"touched",
         [](const fs::path& file) {
             SetTimes(file, {1600000000, 5});
         }},
        {"its start rewritten, size and time kept",
         [](const fs::path& file) {
             const struct stat before = StatOf(file);
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "edit";
             SetTimes(file, before.st_mtim);
         }},
        {"its end rewritten, size and time kept",
         [](const fs::path& file) {
             const struct stat before = StatOf(file);
             std::fstream edit(file, std::ios::in | std::ios::out | std::ios::binary);
             edit.seekp(before.st_size - 10);
             edit << "edit";
             edit.close();
             SetTimes(file, before.st_mtim);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(output, written);
        ASSERT_TRUE(RememberOutput(record, IdOf(output)));
        ASSERT_TRUE(Held(record, output));
        c.change(output);
        EXPECT_FALSE(Held(record, output));
    }
    fs::create_directory(dir.path() / "elsewhere");
    WriteFile(dir.path() / "elsewhere/clip(1).mp4", Bytes(300 * 1024, 'b'));
    EXPECT_FALSE(Held(record, dir.path() / "elsewhere/clip(1).mp4"));
}

// An output stays known when its disk comes back under another device with
// other inode numbers, and on a mount that keeps whole seconds only.
TEST_F(OutputRecordTest, KnowsAnOutputOnADiskThatCameBack) {
    const fhtest::TempDir other("/dev/shm");
    const struct {
        const char* label;
        size_t size;
    } sizes[] = {{"empty", 0}, {"small", 1000}, {"one end long", 64 * 1024}, {"large", 1 << 20}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.label);
        const fs::path output = dir.path() / (std::string(s.label) + ".mp4");
        WriteFile(output, Bytes(s.size, 'c'));
        SetTimes(output, {1700000123, 456789000});
        ASSERT_TRUE(RememberOutput(record, IdOf(output)));

        const fs::path sameDisk = dir.path() / "copy.mp4";
        CopyKeepingTime(output, sameDisk);
        ASSERT_NE(StatOf(sameDisk).st_ino, StatOf(output).st_ino);
        EXPECT_TRUE(Held(record, sameDisk));

        const fs::path otherDisk = other.path() / "copy.mp4";
        CopyKeepingTime(output, otherDisk);
        ASSERT_NE(StatOf(otherDisk).st_dev, StatOf(output).st_dev);
        EXPECT_TRUE(Held(record, otherDisk));

        SetTimes(otherDisk, {1700000123, 0});
        EXPECT_TRUE(Held(record, otherDisk)) << "whole seconds";
        SetTimes(otherDisk, {1700000123, 456789001});
        EXPECT_FALSE(Held(record, otherDisk)) << "another moment of the same second";
    }
}

// FAT keeps local time in 2-second steps and no zone: a copy kept there, read
// back on the same mount or after a remount in another zone, is still the
// output; a time further off, or other bytes, is not.
TEST_F(OutputRecordTest, KnowsAnOutputKeptOnFatInAnyZone) {
    constexpr int64_t kWritten = 1700000123;
    constexpr int64_t kHour = 3600;
    const std::string bytes = Bytes(200 * 1024, 'f');
    const struct {
        const char* label;
        int64_t skew;
        bool known;
        void (*change)(const fs::path& file);
    } cases[] = {
        {"1 s earlier", -1, true, nullptr},
        {"2 s earlier", -2, true, nullptr},
        {"an hour later (DST)", kHour, true, nullptr},
        {"5 h 30 min and 1 s earlier", -(5 * kHour + 30 * 60 + 1), true, nullptr},
        {"14 h later", 14 * kHour, true, nullptr},
        {"3 s later", 3, false, nullptr},
        {"7 min later", 7 * 60, false, nullptr},
        {"15 min and 3 s later", 15 * 60 + 3, false, nullptr},
        {"2 days later", 48 * kHour, false, nullptr},
        {"another size", -1, false,
         [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"another digest", -1, false,
         [](const fs::path& file) {
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "edit";
         }},
    };
    // Recorded where the output was written, with or without fractions.
    for (const int64_t nanoseconds : {int64_t{456789000}, int64_t{0}}) {
        const fs::path output = dir.path() / "written.mp4";
        WriteFile(output, bytes);
        SetTimes(output, {kWritten, nanoseconds});
        fs::remove(record);
        ASSERT_TRUE(RememberOutput(record, IdOf(output)));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (nanoseconds == 0 ? ", whole seconds" : ""));
            const fs::path onFat = dir.path() / "on_fat.mp4";
            WriteFile(onFat, bytes);
            if (c.change) c.change(onFat);
            SetTimes(onFat, {kWritten + c.skew, 0});
            EXPECT_EQ(Held(record, onFat), c.known);
        }
    }
}

// Records written before identities carried a digest still know their
// outputs, until those age out.
TEST_F(OutputRecordTest, ReadsTheEntriesOfEarlierRecords) {
    const fs::path output = dir.path() / "old.mp4";
    WriteFile(output, "written by an earlier version");
    const struct stat info = StatOf(output);
    WriteFile(record, std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' +
                          std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) +
                          ' ' + std::to_string(info.st_mtim.tv_nsec) + '\n');
    EXPECT_TRUE(Held(record, output));
    ASSERT_TRUE(RememberOutput(record, Made(1)));
    const OutputRecord loaded = OutputRecord::Load(record);
    EXPECT_TRUE(loaded.HoldsFile(output.string(), StatOf(output)));
    EXPECT_TRUE(loaded.Holds(Made(1)));
    std::ofstream(output, std::ios::app) << "!";
    EXPECT_FALSE(Held(record, output));
}

// Past the cap the oldest entries go, on disk too, and the file stays
// bounded however many outputs were written.
TEST_F(OutputRecordTest, KeepsTheNewestEntriesUpToItsCap) {
    constexpr uint64_t kWritten = OutputRecord::kCap * 5 / 2;
    for (uint64_t i = 1; i <= kWritten; ++i) ASSERT_TRUE(RememberOutput(record, Made(i)));

    const OutputRecord loaded = OutputRecord::Load(record);
    EXPECT_EQ(loaded.Size(), OutputRecord::kCap);
    for (const uint64_t gone : {uint64_t{1}, kWritten - OutputRecord::kCap}) {
        EXPECT_FALSE(loaded.Holds(Made(gone))) << gone;
    }
    for (const uint64_t kept : {kWritten - OutputRecord::kCap + 1, kWritten}) {
        EXPECT_TRUE(loaded.Holds(Made(kept))) << kept;
    }
    const std::string kept = ReadFile(record);
    EXPECT_LE(std::count(kept.begin(), kept.end(), '\n'), 2 * OutputRecord::kCap)
        << "rewritten with its newest entries";
}

// A crash that cut the record in the middle of a line loses that line only.
TEST_F(OutputRecordTest, ALineCutByACrashLosesThatLineOnly) {
    ASSERT_TRUE(RememberOutput(record, Made(1)));
    ASSERT_TRUE(RememberOutput(record, Made(2)));
    const std::string whole = ReadFile(record);
    WriteFile(record, whole.substr(0, whole.size() - 7));
    ASSERT_TRUE(RememberOutput(record, Made(3)));

    const OutputRecord loaded = OutputRecord::Load(record);
    EXPECT_TRUE(loaded.Holds(Made(1)));
    EXPECT_FALSE(loaded.Holds(Made(2)));
    EXPECT_TRUE(loaded.Holds(Made(3)));
    EXPECT_EQ(loaded.Size(), 2u);
}

// Bytes this thread has read so far; none where the kernel does not count.
std::optional<uint64_t> BytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    for (std::string key; io >> key;) {
        uint64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

// However large the record grew (written by hand, or by a version that never
// cut it), loading reads its newest part only.
TEST_F(OutputRecordTest, LoadingReadsTheNewestPartOnly) {
    if (!BytesReadByThisThread()) GTEST_SKIP() << "the kernel does not count bytes read";
    const std::string newest = dir.File("newest.list");
    ASSERT_TRUE(RememberOutput(newest, Made(1)));
    {
        std::ofstream out(record, std::ios::binary);
        const std::string line = std::string(60, '9') + '\n';  // no entry
        for (int i = 0; i < 300000; ++i) out << line;
        out << ReadFile(newest);
    }
    ASSERT_GT(fs::file_size(record), 16u << 20);

    const uint64_t before = *BytesReadByThisThread();
    const OutputRecord loaded = OutputRecord::Load(record);
    const uint64_t read = *BytesReadByThisThread() - before;
    EXPECT_TRUE(loaded.Holds(Made(1)));
    EXPECT_LE(read, 3u << 19) << "about the cap's worth of lines";
}

// A last line longer than any entry (garbage, a crash's debris), even one
// longer than all that loading reads, or than any look back from the end
// (gigabytes of zeros a crash left, sparse on disk), costs that line only:
// the entries before it are read, and the next output is recorded after them.
TEST_F(OutputRecordTest, AHugeLastLineLosesThatLineOnly) {
    const struct {
        size_t written;  // bytes of garbage
        off_t zeros;     // then a sparse tail of zeros as long
    } tails[] = {{4096, 0}, {size_t{3} << 20, 0}, {100, off_t{2} << 30}};
    for (const auto& tail : tails) {
        SCOPED_TRACE(std::to_string(tail.written) + " + " + std::to_string(tail.zeros));
        fs::remove(record);
        for (uint64_t i = 1; i <= 3; ++i) ASSERT_TRUE(RememberOutput(record, Made(i)));
        std::ofstream(record, std::ios::binary | std::ios::app) << std::string(tail.written, '7');
        if (tail.zeros > 0) {
            const off_t size = static_cast<off_t>(fs::file_size(record));
            ASSERT_EQ(::truncate(record.c_str(), size + tail.zeros), 0);
        }

        const OutputRecord loaded = OutputRecord::Load(record);
        EXPECT_EQ(loaded.Size(), 3u);
        EXPECT_TRUE(loaded.Holds(Made(1)));
        EXPECT_TRUE(loaded.Holds(Made(3)));

        ASSERT_TRUE(RememberOutput(record, Made(4)));
        EXPECT_LT(fs::file_size(record), 4096u) << "the tail goes with the next output";
        const OutputRecord next = OutputRecord::Load(record);
        EXPECT_EQ(next.Size(), 4u);
        EXPECT_TRUE(next.Holds(Made(1)));
        EXPECT_TRUE(next.Holds(Made(4)));
    }
}

// Whatever takes the record's place reads as an empty record without
// blocking and never switches the record off: the next output moves it out
// of the way (a folder with all it holds) and starts a proper record; what a
// link there points to is never written.
TEST_F(OutputRecordTest, AnythingButARecordInItsPlaceReadsEmptyAndMakesWay) {
    const std::string target = dir.File("target.txt");
    const struct {
        const char* label;
        void (*make)(const std::string& record, const std::string& target);
    } cases[] = {
        {"a FIFO", [](const std::string& path,
                      const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a FIFO",
         [](const std::string& path, const std::string& file) {
             ASSERT_EQ(::mkfifo((file + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(file + ".fifo", path);
         }},
        {"a link to a file of the user",
         [](const std::string& path, const std::string& file) {
             WriteFile(file, "the user's notes\n");
             fs::create_symlink(file, path);
         }},
        {"a dangling link",
         [](const std::string& path, const std::string& file) {
             fs::create_symlink(file + ".gone", path);
         }},
        {"garbage",
         [](const std::string& path, const std::string&) {
             WriteFile(path, "\x00\xff 12 x\n\n1 2\n-\n9 9 9 9 9 9\n"s);
         }},
        {"a file larger than any record",
         [](const std::string& path, const std::string&) {
             WriteFile(path, std::string(2 * 1024 * 1024, '1'));
         }},
        {"an empty folder",
         [](const std::string& path, const std::string&) { fs::create_directory(path); }},
        {"a folder holding a file",
         [](const std::string& path, const std::string&) {
             fs::create_directory(path);
             WriteFile(path + "/kept.txt", "kept");
         }},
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
        for (uint64_t run = 1; run <= 3; ++run) {
            ASSERT_TRUE(RememberOutput(record, Made(run)));
            const OutputRecord loaded = OutputRecord::Load(record);
            EXPECT_EQ(loaded.Size(), run);
            EXPECT_TRUE(loaded.Holds(Made(run)));
        }
    }
    EXPECT_TRUE(fs::is_fifo(target + ".fifo"));
    EXPECT_EQ(ReadFile(target), "the user's notes\n");
    EXPECT_EQ(ReadFile(record + ".aside/kept.txt"), "kept");
}

// The window and batch_run may write at once, also while the record is
// rewritten past its cap: every entry of every writer is kept.
TEST_F(OutputRecordTest, WritersAtOnceLoseNoEntry) {
    // Until the record was rewritten once, then up to just before the next
    // rewrite, which the writers below then cause.
    uint64_t before = 0;
    for (uintmax_t largest = 0;;) {
        // A record that is never rewritten would keep this loop going.
        ASSERT_LT(before, 3 * OutputRecord::kCap) << "the record was never rewritten past its cap";
        ASSERT_TRUE(RememberOutput(record, Made(++before)));
        const uintmax_t size = fs::file_size(record);
        if (size < largest) {
            while (fs::file_size(record) + 4096 < largest) {
                ASSERT_LT(before, 6 * OutputRecord::kCap);
                ASSERT_TRUE(RememberOutput(record, Made(++before)));
            }
            break;
        }
        largest = size;
    }
    constexpr int kWriters = 6;
    constexpr int kEach = 40;
    const auto number = [before](int writer, int i) {
        return before + static_cast<uint64_t>(writer * 1000 + i + 1);
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w, number] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(RememberOutput(record, Made(number(w, i))));
        });
    }
    for (std::thread& writer : writers) writer.join();
    const OutputRecord loaded = OutputRecord::Load(record);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(loaded.Holds(Made(number(w, i)))) << w << ' ' << i;
    }
}

}  // namespace
