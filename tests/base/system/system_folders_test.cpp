/*
 * Tests the folder lookups and system queries against a fresh temporary account. Each fixture test
 * points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME into a temporary tree, so every lookup resolves
 * there rather than in the real account. The expected values are wide strings, most ending in a
 * slash. Folder permissions are read back through stat. A parameterised table feeds os-release
 * style text to OsReleaseValue, and a last test checks CSysInfo against the machine it runs on.
 */
#include "base/system/system_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/system/sys_info.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

using namespace ShareCode;
namespace fs = std::filesystem;

// Goes through the UTF-8 narrow form of the path, so expected values holding non-ASCII names
// compare equal to what the lookups return.
std::wstring W(const fs::path& path) {
    return platform::Utf8ToWide(path.string());
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    // EXPECT rather than ASSERT, because ASSERT macros return void and cannot be used in a
    // function returning mode_t; on failure the zeroed info gives mode 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits and drops the
    // file type, so an owner-only directory reads as 0700.
    return info.st_mode & 07777;
}

// A fresh account: home, data, config and runtime folders all in a temporary
// folder.
class SpecialFolders : public ::testing::Test {
protected:
    // Only home is made; data and config stay absent, so the tests see that the lookups create the
    // program folder themselves.
    void SetUp() override { fs::create_directories(home); }
    void WriteUserDirs(const std::string& text) {
        fs::create_directories(config);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next lookup reads it.
        std::ofstream(config / "user-dirs.dirs") << text;
    }

    // Declared first, so the paths below are built from an initialised temp, and destroyed last,
    // after the ScopedEnv members have restored the environment.
    fhtest::TempDir temp;
    const fs::path home = temp.path() / "home";
    const fs::path data = temp.path() / "data";
    const fs::path config = temp.path() / "config";
    fhtest::ScopedEnv homeEnv{"HOME", home.string()};
    fhtest::ScopedEnv dataEnv{"XDG_DATA_HOME", data.string()};
    fhtest::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.string()};
    fhtest::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(SpecialFolders, CommonAppDataIsTheDataHomeWithAPrivateProgramFolder) {
    EXPECT_EQ(CSysSpecialFolder::GetCommonAppData(), W(data) + L"/");
    const fs::path program = data / "FHVideoCompressor";
    ASSERT_TRUE(fs::is_directory(program));
    EXPECT_EQ(ModeOf(program), 0700u);
    EXPECT_EQ(GetProgramDataDir(), W(program) + L"/");
    EXPECT_EQ(CSysSpecialFolder::GetSpecialFolder(CSIDL_COMMON_APPDATA), W(data) + L"/");
}

// A folder left at 0755 is tightened back to 0700 as a side effect of asking for it.
TEST_F(SpecialFolders, AnExistingProgramFolderOpenToOthersIsMadePrivate) {
    const fs::path program = data / "FHVideoCompressor";
    fs::create_directories(program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    EXPECT_FALSE(GetProgramDataDir().empty());
    EXPECT_EQ(ModeOf(program), 0700u);
}

TEST_F(SpecialFolders, RelativeXdgValuesAreIgnored) {
    // This inner ScopedEnv overrides the fixture's value for this test only, so the data home
    // falls back to $HOME/.local/share/.
    fhtest::ScopedEnv relative{"XDG_DATA_HOME", "relative/data"};
    EXPECT_EQ(CSysSpecialFolder::GetCommonAppData(), W(home) + L"/.local/share/");
}

TEST_F(SpecialFolders, DesktopFromUserDirsElseDesktopFolderElseHome) {
    // The fallbacks are checked in order: no Desktop folder gives home, an existing Desktop folder
    // gives it, and a user-dirs entry wins over both, with $HOME expanded.
    EXPECT_EQ(CSysSpecialFolder::GetDesktopDir(), W(home) + L"/");
    fs::create_directories(home / "Desktop");
    EXPECT_EQ(CSysSpecialFolder::GetDesktopDir(), W(home) + L"/Desktop/");
    WriteUserDirs("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(CSysSpecialFolder::GetDesktop(), W(home) + L"/Schreibtisch/");
}

TEST_F(SpecialFolders, UserFoldersAndTheirFallbacks) {
    WriteUserDirs("XDG_VIDEOS_DIR=\"/media/films\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    EXPECT_EQ(CSysSpecialFolder::GetVideos(), L"/media/films/");
    EXPECT_EQ(CSysSpecialFolder::GetDownloads(), W(home) + L"/Téléchargements");
    EXPECT_EQ(CSysSpecialFolder::GetMusic(), W(home) + L"/Music/");
    EXPECT_EQ(CSysSpecialFolder::GetDocuments(), W(home) + L"/Documents/");
    EXPECT_EQ(CSysSpecialFolder::GetProfile(), W(home) + L"/");
    EXPECT_EQ(CSysSpecialFolder::GetStartup(), W(config) + L"/autostart/");
    EXPECT_EQ(CSysSpecialFolder::GetAppData(), W(config) + L"/");
    EXPECT_EQ(CSysSpecialFolder::GetPrograms(), W(data) + L"/applications/");
    // Windows-only folders and an unknown folder id both answer with an empty string.
    EXPECT_EQ(CSysSpecialFolder::GetWindowsDir(), L"");
    EXPECT_EQ(CSysSpecialFolder::GetSpecialFolder(0x7777), L"");
}

TEST_F(SpecialFolders, RuntimeFolderMustBePrivateElseTheDataFolderServes) {
    const fs::path runtime = temp.path() / "runtime";
    fs::create_directories(runtime);
    // A runtime folder open to others is refused and the program data folder is used instead; once
    // it is 0700 it is accepted.
    ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
    fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.string()};
    EXPECT_EQ(GetProgramRuntimeDir(), W(data) + L"/FHVideoCompressor/");
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    EXPECT_EQ(GetProgramRuntimeDir(), W(runtime) + L"/");
}

struct OsReleaseCase {
    const char* name;
    const char* text;
    const char* key;
    const wchar_t* value;
};

// Makes gtest print only the case name in messages instead of the raw bytes of the struct.
void PrintTo(const OsReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class OsRelease : public ::testing::TestWithParam<OsReleaseCase> {};

TEST_P(OsRelease, Values) {
    EXPECT_EQ(OsReleaseValue(GetParam().text, GetParam().key), GetParam().value);
}

// The naming lambda turns each case name into the test's suffix, so names must stay valid
// identifiers. A key that only starts with the wanted key does not match, and a missing key gives
// an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, OsRelease,
    ::testing::Values(
        OsReleaseCase{"double_quoted",
                      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                      "PRETTY_NAME", L"Debian GNU/Linux 12 (bookworm)"},
        OsReleaseCase{"single_quoted", "PRETTY_NAME='Arch Linux'\n", "PRETTY_NAME", L"Arch Linux"},
        OsReleaseCase{"bare", "ID=debian\nNAME=Fedora\n", "NAME", L"Fedora"},
        OsReleaseCase{"escaped_quote", "PRETTY_NAME=\"My \\\"OS\\\"\"\n", "PRETTY_NAME",
                      L"My \"OS\""},
        OsReleaseCase{"prefix_is_not_the_key", "PRETTY_NAME_X=\"no\"\n", "PRETTY_NAME", L""},
        OsReleaseCase{"crlf", "NAME=\"Win\"\r\n", "NAME", L"Win"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SysInfo, TheRunningSystem) {
    const std::wstring name = CSysInfo::GetOSName();
    EXPECT_FALSE(name.empty());
    // Windows version checks answer false on this platform.
    EXPECT_FALSE(CSysInfo::IsWin10());
    EXPECT_FALSE(CSysInfo::IsWin11());
    OsVersionInfo version;
    ASSERT_TRUE(CSysInfo::GetOSVersionInfo(version));
    EXPECT_GE(version.majorVersion, 3u);
    EXPECT_EQ(CSysInfo::GetAppBits(), static_cast<int>(sizeof(void*) * 8));
    SystemInfo info;
    CSysInfo::GetSystemInfoNative(info);
    if (info.machine == L"x86_64" || info.machine == L"aarch64") {
        EXPECT_EQ(CSysInfo::GetOSBits(), 64);  // ARM64 is 64-bit too
        EXPECT_TRUE(CSysInfo::Is64BitOS());
    }
    EXPECT_GT(info.numberOfProcessors, 0u);
    // Preset to -1 so the test proves GetScreenSize wrote the zeros itself, since no host windows
    // are installed here.
    int width = -1;
    int height = -1;
    CSysInfo::GetScreenSize(width, height);  // no host windows here
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

}  // namespace
