/*
 * Tests desktop entry files, path helpers, autostart and shortcut files, the drive list built from
 * a mount table, and free-space queries. SplitExec plays the launcher's part, so each text written
 * by FormatDesktopEntry is parsed back, split and compared with the original arguments. The drive
 * tests feed fixed mountinfo text to CDriveList, and FakeDisks, a table of free bytes and writable
 * folders, to GetMostFreeDrive and HasMostFreeSpace. The DiskSpace tests use statvfs, links, a
 * share that answers with errors, and the running mount table.
 */
#include "base/system/system_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "base/files/atomic_file.h"
#include "base/files/drive_list.h"
#include "base/system/desktop_entry.h"
#include "platform/disk_space.h"
#include "platform/utf.h"
#include "support/fixed_mount_table.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"
#include "tests/support/silent_share.h"

namespace {

using namespace ShareCode;
namespace fs = std::filesystem;

// Converts UTF-8 text to the wide strings the path helpers take and return.
std::wstring W(const std::string& text) {
    return platform::Utf8ToWide(text);
}

// Splits an Exec value (its value escapes already undone by the parser) the
// way a desktop-entry launcher does: quoting, then "%%".
std::vector<std::string> SplitExec(const std::string& unescaped) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    // Tracks whether an argument has begun, so an empty quoted "" still yields an empty argument.
    // For example, `/bin/app ""` splits into {"/bin/app", ""}: the opening quote sets this flag,
    // and the string ends with it set.
    bool inArgument = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) {
                current.push_back(unescaped[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                current.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            inArgument = true;
        } else if (c == ' ') {
            // Runs of blanks produce no empty arguments, because the flag is cleared after the
            // first blank.
            if (inArgument) {
                out.push_back(current);
            }
            current.clear();
            inArgument = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current.push_back('%');
            inArgument = true;
            ++i;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument) {
        out.push_back(current);
    }
    return out;
}

struct ExecCase {
    const char* name;
    std::vector<std::string> command;
};

void PrintTo(const ExecCase& c, std::ostream* os) {
    *os << c.name;
}

class DesktopExec : public ::testing::TestWithParam<ExecCase> {};

// Round trip: format, parse (which undoes the value escapes), then split as a launcher would;
// every argument must come back unchanged.
TEST_P(DesktopExec, EveryArgumentSurvivesQuotingAndEscapes) {
    const std::string text = FormatDesktopEntry({"Name", GetParam().command, "", "", "", false});
    const auto keys = ParseDesktopEntry(text);
    ASSERT_EQ(keys.count("Exec"), 1u);
    EXPECT_EQ(SplitExec(keys.at("Exec")), GetParam().command) << keys.at("Exec");
}

// The cases cover blanks, quotes, shell characters, trailing and doubled backslashes, percent
// signs and an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopExec,
    ::testing::Values(ExecCase{"plain", {"/usr/bin/app", "--flag"}},
                      ExecCase{"blanks", {"/opt/My App/app", "a file.mp4"}},
                      ExecCase{"quotes", {"/bin/app", "say \"hi\"", "it's"}},
                      ExecCase{"dollar_backtick", {"/bin/app", "$HOME", "`id`"}},
                      ExecCase{"backslashes", {"/bin/app", "C:\\dir\\", "\\\\"}},
                      ExecCase{"percent", {"/bin/app", "%f", "100%"}},
                      ExecCase{"empty_argument", {"/bin/app", ""}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DesktopEntry, ExecLineInTheFileFollowsTheDesktopEntryRules) {
    // Arguments with no reserved characters, like /bin/app and 100%, stay unquoted apart from
    // doubling the percent, while blanks, backslashes and dollars force quotes.
    const std::string text = FormatDesktopEntry(
        {"App", {"/bin/app", "C:\\dir\\", "a b", "100%", "$x"}, "", "", "", false});
    // In the file a literal backslash in quotes takes four, a dollar two.
    EXPECT_NE(text.find(R"(Exec=/bin/app "C:\\\\dir\\\\" "a b" 100%% "\\$x")"
                        "\n"),
              std::string::npos)
        << text;
}

TEST(DesktopEntry, ParsingTakesOnlyTheMainGroup) {
    // The Exec key sits in another group and is dropped; \s decodes to a blank, and blanks around
    // '=' are trimmed.
    const auto keys = ParseDesktopEntry(
        "# comment\n[Desktop Action x]\nExec=other\n[Desktop Entry]\nName=A\\sB\nHidden = true\n");
    EXPECT_EQ(keys.count("Exec"), 0u);
    EXPECT_EQ(keys.at("Name"), "A B");
    EXPECT_EQ(keys.at("Hidden"), "true");
    // A text without a [Desktop Entry] group yields an empty map.
    EXPECT_TRUE(ParseDesktopEntry("Name=x\n").empty());
}

TEST(SystemUtils, RemoveFileSpec) {
    // A trailing slash is dropped before the last part is removed, so "/a/b/" gives "/a". The root
    // stays the root, a bare name gives "", and the separators between parent and name go with the
    // name, as in "//a//b" to "//a".
    const std::map<std::wstring, std::wstring> cases = {
        {L"/a/b/c", L"/a/b"}, {L"/a/b/", L"/a"}, {L"/a", L"/"},       {L"/", L"/"},
        {L"name", L""},       {L"a/b", L"a"},    {L"//a//b", L"//a"}, {L"", L""},
    };
    for (const auto& [path, expected] : cases) {
        // The path is printed so a failing case can be told apart from the others.
        EXPECT_EQ(RemoveFileSpec(path), expected) << platform::WideToUtf8(path);
    }
}

TEST(SystemUtils, VersionsAndStubs) {
    EXPECT_GE(GetWindowsVersion().major, 3u);
    // The Windows-only queries answer with zero or false here, and ExitSystem returns 0 for both
    // calls.
    EXPECT_EQ(GetFileVersion(L"/bin/sh").major, 0u);
    EXPECT_FALSE(CanUseD3DCompiler());
    EXPECT_FALSE(EnablePrivilege(L"SeShutdownPrivilege"));
    EXPECT_EQ(ExitSystem(1, true), 0);
    EXPECT_EQ(ExitSystem(3, false), 0);
}

class UserFiles : public ::testing::Test {
protected:
    fhtest::TempDir temp;
    // Sends autostart files to temp/config/autostart; it is declared after temp so that temp's
    // path exists when this member is built.
    fhtest::ScopedEnv config{"XDG_CONFIG_HOME", (temp.path() / "config").string()};
};

TEST_F(UserFiles, AutoRunEntriesRoundTrip) {
    const std::vector<std::wstring> command{L"/opt/Fern App/fhvc", L"--minimized"};
    EXPECT_FALSE(IsAutoRun(L"Fernhollow"));
    // Removing an entry that does not exist still counts as success.
    EXPECT_TRUE(SetAutoRun(false, L"Fernhollow", command));  // nothing to remove
    EXPECT_TRUE(SetAutoRun(true, L"Fernhollow", command));
    EXPECT_TRUE(IsAutoRun(L"Fernhollow"));
    const fs::path file = temp.path() / "config/autostart/Fernhollow.desktop";
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file.string(), text));
    // The blank in the program path must survive quoting in the written Exec line.
    EXPECT_EQ(SplitExec(ParseDesktopEntry(text).at("Exec")),
              (std::vector<std::string>{"/opt/Fern App/fhvc", "--minimized"}));

    // Switched off by the desktop's own settings.
    std::ofstream(file, std::ios::app) << "Hidden=true\n";
    // The file still exists, yet a Hidden=true key makes IsAutoRun report it off.
    EXPECT_FALSE(IsAutoRun(L"Fernhollow"));

    EXPECT_TRUE(SetAutoRun(false, L"Fernhollow", command));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UserFiles, AutoRunRefusesBadNamesAndEmptyCommands) {
    // Empty names, dot-dot and names holding a slash are refused, so no entry can be written
    // outside the autostart folder.
    for (const wchar_t* name : {L"", L"..", L"../escape", L"a/b"}) {
        EXPECT_FALSE(SetAutoRun(true, name, {L"/bin/true"})) << platform::WideToUtf8(name);
    }
    EXPECT_FALSE(SetAutoRun(true, L"x", {}));
    // An empty program is refused even when removing.
    EXPECT_FALSE(SetAutoRun(false, L"x", {L""}));
    EXPECT_FALSE(fs::exists(temp.path() / "escape.desktop"));
}

TEST_F(UserFiles, ShortcutCreatesItsFolderAndWorksThere) {
    const fs::path shortcut = temp.path() / "new folder/Fernhollow.desktop";
    // The missing "new folder" is created, and the entry's Path is the folder that holds the
    // shortcut. The Name comes from the file name without .desktop.
    ASSERT_TRUE(CreateShortcut(W(shortcut.string()), L"/opt/fhvc/fhvc", {L"a b"},
                               L"Compress videos", L"/opt/fhvc/icon.png", 0));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(shortcut.string(), text));
    const auto keys = ParseDesktopEntry(text);
    EXPECT_EQ(keys.at("Path"), (temp.path() / "new folder").string());
    EXPECT_EQ(keys.at("Name"), "Fernhollow");
    EXPECT_EQ(keys.at("Comment"), "Compress videos");
    EXPECT_EQ(keys.at("Icon"), "/opt/fhvc/icon.png");
    EXPECT_EQ(SplitExec(keys.at("Exec")), (std::vector<std::string>{"/opt/fhvc/fhvc", "a b"}));
    EXPECT_TRUE(CreateFolderPath(W((temp.path() / "x/y/z").string())));
    EXPECT_TRUE(fs::is_directory(temp.path() / "x/y/z"));
}

using fhtest::FixedMountTable;

// The text is in /proc/self/mountinfo form: ids, device, root, mount point, options, a "-"
// separator, file system type and source. The \040 is mountinfo's octal escape for a blank in a
// mount point.
const char kMountInfo[] =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "27 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 27 0:27 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "31 27 8:17 / /media/me/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
    "32 27 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
    "33 27 11:0 / /media/me/DVD ro - iso9660 /dev/sr0 ro\n"
    "34 27 0:41 / /tmp rw - tmpfs tmpfs rw\n"
    "35 27 8:2 / /home rw,relatime - ext4 /dev/sda2 rw\n"
    "36 27 0:42 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "37 27 259:3 / /data rw - xfs /dev/nvme0n1p3 rw\n";

TEST(DriveList, MountsBecomeDrivesByType) {
    CDriveList list{FixedMountTable(kMountInfo, {17})};
    // -1 asks for every kind. proc, sysfs, cgroup2 and the /run/user tmpfs are left out, and each
    // root gains a trailing slash and has its escapes decoded. Order follows the table.
    EXPECT_EQ(list.GetDrives(-1),
              (std::vector<std::wstring>{L"/", L"/media/me/USB STICK/", L"/mnt/share/",
                                         L"/media/me/DVD/", L"/tmp/", L"/home/", L"/data/"}));
    // The types sort the drives: ext4 and xfs are fixed, vfat on sdb1 removable, nfs4 remote,
    // iso9660 a CD drive, and the /tmp tmpfs a RAM disk.
    EXPECT_EQ(list.GetDrives(DRIVE_FIXED), (std::vector<std::wstring>{L"/", L"/home/", L"/data/"}));
    EXPECT_EQ(list.GetDrives(DRIVE_REMOVABLE),
              (std::vector<std::wstring>{L"/media/me/USB STICK/"}));
    EXPECT_EQ(list.GetDrives(DRIVE_REMOTE), (std::vector<std::wstring>{L"/mnt/share/"}));
    EXPECT_EQ(list.GetDrives(DRIVE_CDROM), (std::vector<std::wstring>{L"/media/me/DVD/"}));
    EXPECT_EQ(list.GetDrives(DRIVE_RAMDISK), (std::vector<std::wstring>{L"/tmp/"}));
    EXPECT_TRUE(list.GetDrives(DRIVE_UNKNOWN).empty());
}

// Free bytes and writability by folder; the home folder on "/home".
class FakeDisks : public IDiskQuery {
public:
    std::map<std::wstring, std::optional<uint64_t>> free;  // none: no figure
    std::vector<std::wstring> writable;
    std::wstring home = L"/home/me/";

    std::optional<uint64_t> FreeBytes(const std::wstring& path) const override {
        // A folder missing from the map reads as 0 free bytes; only an explicit nullopt means the
        // figure is unknown.
        const auto it = free.find(path);
        return it == free.end() ? 0 : it->second;
    }
    bool IsOwnWritableFolder(const std::wstring& folder) const override {
        // This is an exact string match, so trailing slashes must agree with the folders the code
        // asks about.
        return std::find(writable.begin(), writable.end(), folder) != writable.end();
    }
    std::wstring HomeFolder() const override { return home; }
};

TEST(DriveList, MostFreeDriveOffersOnlyPlacesTheUserCanWrite) {
    CDriveList list{FixedMountTable(kMountInfo)};
    FakeDisks disks;
    disks.free = {{L"/", 900}, {L"/home/me/", 500}, {L"/data/", 500}};
    disks.writable = {L"/home/me/", L"/data/"};
    // "/" has the most room but is not the user's; equal drives: the later wins.
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/data/");
    // /home/me/ now leads with 600 to 500, so the tie rule no longer applies.
    disks.free[L"/home/me/"] = 600;
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/home/me/");

    disks.writable = {L"/"};
    // With only "/" writable, it is chosen despite being the system drive.
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/");
    // A home folder on "/" is the place there, even where "/" is writable too.
    disks.home = L"/root/";
    disks.writable = {L"/", L"/root/", L"/data/"};
    disks.free = {{L"/", 900}, {L"/root/", 900}, {L"/data/", 500}};
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/root/");
    disks.home = L"/home/me/";
    disks.writable = {L"/"};
    disks.writable.clear();
    // With nothing writable there is no answer; the same holds for CD drives.
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"");
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_CDROM, disks), L"");

    disks.writable = {L"/home/me/", L"/data/"};
    disks.free = {{L"/home/me/", 0}, {L"/data/", 0}};
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/data/");  // all empty: the last
    // A drive that cannot tell is passed over: neither recommended nor full.
    disks.free = {{L"/home/me/", 0}, {L"/data/", std::nullopt}};
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"/home/me/");
    disks.free = {{L"/home/me/", std::nullopt}, {L"/data/", std::nullopt}};
    EXPECT_EQ(GetMostFreeDrive(list, DRIVE_FIXED, disks), L"");

    disks.free = {{L"/", 10}, {L"/home/", 30}, {L"/data/", 20}, {L"/out/x", 25}};
    // 25 at /out/x loses to the 30 for /home/; raised to 30 it counts as most free, so a tie
    // passes.
    EXPECT_FALSE(HasMostFreeSpace(list, L"/out/x", DRIVE_FIXED, disks));
    disks.free[L"/out/x"] = 30;
    EXPECT_TRUE(HasMostFreeSpace(list, L"/out/x", DRIVE_FIXED, disks));
}

TEST(DiskSpace, FreeBytesOfAFolderStillToBeMadeAreThoseOfItsNearestFolder) {
    fhtest::TempDir temp;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(temp.path().c_str(), &info), 0);
    // f_bavail counts the blocks open to unprivileged users, and f_frsize is their size, so their
    // product is the room the user can fill.
    const uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    const std::optional<uint64_t> figure =
        GetDiskFreeBytes(W((temp.path() / "not/made/yet").string()));
    ASSERT_TRUE(figure.has_value());
    const uint64_t measured = *figure;
    ASSERT_GT(measured, 0u);
    // Other programs write meanwhile; the figures are of the same file system.
    const uint64_t slack = 256ull << 20;
    EXPECT_LT(measured > available ? measured - available : available - measured, slack);
    EXPECT_EQ(platform::NearestExisting((temp.path() / "not/made/yet").string()),
              temp.path().string());
    // An empty path gives a figure of 0, not an absent one; EXPECT_EQ with an empty optional would
    // fail here.
    EXPECT_EQ(GetDiskFreeBytes(L""), 0u);
}

// A level that answers with an error (a share whose server is down, a loop
// of links) is no answer: its parent is another disk, whose room says
// nothing of it. Only a name that is not there leads one level up.
TEST(DiskSpace, ALevelThatCannotAnswerIsNotSkippedUpToItsParent) {
    fhtest::TempDir temp;
    // The link points at itself, so any path through it fails with ELOOP.
    fs::create_symlink("loop", temp.path() / "loop");
    const fs::path mountPoint = temp.path() / "share";
    fs::create_directories(mountPoint);
    // The share may not be mountable where the tests run; cases that need it are then skipped, and
    // the reason is printed.
    fhtest::SilentShare share(mountPoint, fhtest::SilentShare::Answer::Error);
    struct Case {
        const char* what;
        fs::path path;
        bool needsShare;
    };
    const Case cases[] = {
        {"a loop of links (ELOOP)", temp.path() / "loop/out/x", false},
        {"a share answering EIO, itself", mountPoint, true},
        {"a share answering EIO, below it", mountPoint / "out/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsShare && !share.Mounted()) {
            std::printf("skipped: %s\n", share.WhyNot().c_str());
            continue;
        }
        platform::DiskSpace space;
        // Each failing level gives NoAnswer with zero bytes, and NearestExisting gives "" rather
        // than climbing to a parent on another disk.
        EXPECT_EQ(platform::QueryDiskSpace(c.path.string(), space), platform::DiskAnswer::NoAnswer);
        EXPECT_EQ(space.availableBytes, 0u);
        EXPECT_EQ(platform::NearestExisting(c.path.string()), "");
    }
}

TEST(DiskSpace, RealMountTableListsTheDriveOfTheTemporaryFolder) {
    CDriveList list;
    const std::vector<std::wstring> all = list.GetDrives(-1);
    ASSERT_FALSE(all.empty());
    for (const std::wstring& root : all) {
        EXPECT_EQ(root.back(), L'/');
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_NE(root.rfind(L"/proc", 0), 0u);
        EXPECT_NE(root.rfind(L"/sys/", 0), 0u);
    }
    fhtest::TempDir temp;
    // The slash is appended so that a mount at exactly the temporary folder's path also counts as
    // holding it.
    const std::wstring folder = W(temp.path().string()) + L"/";
    bool held = false;
    for (const std::wstring& root : all) {
        held = held || folder.rfind(root, 0) == 0;
    }
    EXPECT_TRUE(held) << "no drive holds " << temp.path();

    const std::wstring best = GetMostFreeDrive(list, DRIVE_FIXED);
    if (!list.GetDrives(DRIVE_FIXED).empty() && !best.empty()) {
        EXPECT_EQ(best.back(), L'/');
        EXPECT_GT(GetDiskFreeBytes(best).value_or(0), 0u);
    }
    wchar_t buffer[4096];
    // With room enough the call returns 0 and writes the first drive first; a two-character buffer
    // gets a nonzero result instead.
    ASSERT_EQ(GetDriveStringsAsUser(4096, buffer), 0u);
    EXPECT_EQ(std::wstring(buffer), all.front());
    wchar_t tiny[2];
    EXPECT_EQ(GetDriveStringsAsUser(2, tiny), 122u);
}

}  // namespace
