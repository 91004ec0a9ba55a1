// Whole-file reads over what may sit at a settings path instead of a file: a
// FIFO (no writer ever comes), a link to /dev/zero (endless), a folder, a
// file one byte over the cap. None of them blocks or grows memory; the INI
// store reads them as empty and never writes over them. A read batch reads
// the file once for many keys.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files/atomic_file.h"
#include "base/files/file_ini.h"
#include "platform/regular_file.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using ShareCode::CFileIni;

constexpr size_t kCap = 64;

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Kind { Fifo, ZeroLink, Folder, OverCap, AtCap, Missing };

// Makes the entry; the bytes a reader should get from it when it is readable.
std::string Make(Kind kind, const std::string& path) {
    switch (kind) {
        case Kind::Fifo:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::ZeroLink:
            fs::create_symlink("/dev/zero", path);
            break;
        case Kind::Folder:
            fs::create_directory(path);
            break;
        case Kind::OverCap:
            WriteBytes(path, std::string(kCap + 1, 'a'));
            break;
        case Kind::AtCap:
            WriteBytes(path, std::string(kCap, 'a'));
            return std::string(kCap, 'a');
        case Kind::Missing:
            break;
    }
    return {};
}

TEST(WholeFileRead, OnlyRegularFilesUpToTheCapAreReadNothingBlocks) {
    const struct {
        const char* name;
        Kind kind;
        int error;
    } cases[] = {
        {"FIFO", Kind::Fifo, EINVAL},     {"link to /dev/zero", Kind::ZeroLink, EINVAL},
        {"folder", Kind::Folder, EINVAL}, {"one byte over the cap", Kind::OverCap, EFBIG},
        {"at the cap", Kind::AtCap, 0},   {"missing", Kind::Missing, ENOENT},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fhtest::TempDir dir;
        const std::string path = dir.File("entry");
        const std::string expected = Make(entry.kind, path);

        std::string bytes = "stale";
        EXPECT_EQ(platform::ReadRegularFile(path, kCap, bytes), entry.error);
        EXPECT_EQ(bytes, expected);

        bytes = "stale";
        errno = 0;
        EXPECT_EQ(ShareCode::ReadWholeFile(path, bytes, kCap), entry.error == 0);
        EXPECT_EQ(errno, entry.error);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(WholeFileRead, TheSettingsStoreReadsNothingButRegularFilesAndWritesNoneOver) {
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"FIFO", Kind::Fifo},
        {"link to /dev/zero", Kind::ZeroLink},
        {"folder", Kind::Folder},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fhtest::TempDir dir;
        const std::string path = dir.File("config.ini");
        Make(entry.kind, path);
        CFileIni ini;
        ini.SetFile(platform::Utf8ToWide(path));
        ini.SetSection(L"APP");
        EXPECT_EQ(ini.GetInt(L"missionnum", 7), 7);
        EXPECT_EQ(ini.GetString(L"output", L"d"), L"d");
        EXPECT_FALSE(ini.SetInt(L"missionnum", 2));
        EXPECT_EQ(fs::symlink_status(path).type(),
                  entry.kind == Kind::ZeroLink ? fs::file_type::symlink
                  : entry.kind == Kind::Fifo   ? fs::file_type::fifo
                                               : fs::file_type::directory);
    }

    // A file above the store's cap keeps its bytes: reads give defaults and
    // writes are refused.
    fhtest::TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string big = "[APP]\r\nmissionnum=3\r\n" + std::string(CFileIni::kMaxFileBytes, ';');
    WriteBytes(path, big);
    CFileIni ini;
    ini.SetFile(platform::Utf8ToWide(path));
    ini.SetSection(L"APP");
    EXPECT_EQ(ini.GetInt(L"missionnum", 7), 7);
    EXPECT_FALSE(ini.SetInt(L"missionnum", 2));
    EXPECT_EQ(ReadBytes(path), big);
}

TEST(WholeFileRead, ABatchReadsTheFileOnceAndWritesKeepItCurrent) {
    fhtest::TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "[APP]\r\na=1\r\nb=2\r\n");
    CFileIni ini;
    ini.SetFile(platform::Utf8ToWide(path));
    ini.SetSection(L"APP");
    {
        const CFileIni::ReadBatch batch(ini);
        EXPECT_EQ(ini.GetInt(L"a", 0), 1);
        // Changed behind the batch's back: the batch keeps its one reading.
        WriteBytes(path, "[APP]\r\na=5\r\nb=6\r\n");
        EXPECT_EQ(ini.GetInt(L"b", 0), 2);
        // Its own writes go to the file (read afresh) and into its copy.
        EXPECT_TRUE(ini.SetInt(L"a", 9));
        EXPECT_EQ(ini.GetInt(L"a", 0), 9);
        EXPECT_EQ(ini.GetInt(L"b", 0), 6);
    }
    EXPECT_EQ(ReadBytes(path), "[APP]\r\na=9\r\nb=6\r\n");
    // Outside a batch every read goes to the file again.
    WriteBytes(path, "[APP]\r\na=4\r\n");
    EXPECT_EQ(ini.GetInt(L"a", 0), 4);
}

}  // namespace
