/*
 * Tests the settings store OutParamManager against a real UTF-16LE ini file in a temporary home,
 * with HOME and the XDG data and config variables pointing into the test's folder. Each test
 * writes the file as the program does, then builds a store through Started: construct on the
 * config path, Load, then run CheckedOutputDir over the stored output. The values are checked
 * against defaults and ranges. Saving is split in two: Save writes the session and PUBLIC keys,
 * SaveCommonSet writes the COMMONSET preferences, and the APP hardware flag is only read. Two
 * tests drive the output-folder check against a share that holds or fails requests, showing that
 * only the check, never Load, touches the stored folder.
 */
#include "app/settings/out_param_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/output/app_folders.h"
#include "base/files/ini_encoding.h"
#include "base/files/ini_text.h"
#include "base/text/code_pages.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"
#include "tests/support/silent_share.h"

namespace fs = std::filesystem;

namespace {

// The narrow path string goes through the UTF-8 to wide conversion, so non-ASCII folder names
// compare equal to what the store holds.
std::wstring Wide(const fs::path& path) {
    return ShareCode::Utf8ToWide(path.string());
}

// A missing file gives an empty string, because the failed stream yields an empty iterator range.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(ShareCode::WideToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Settings read and written inside a home of our own.
class SettingsTest : public ::testing::Test {
protected:
    fhtest::TempDir temp;
    // Members initialise in declaration order, so home must come after temp and before the
    // ScopedEnv members that read it; otherwise they would be built from an empty path.
    fs::path home = temp.path() / "home";
    fhtest::ScopedEnv homeEnv{"HOME", home.string()};
    fhtest::ScopedEnv dataEnv{"XDG_DATA_HOME", (home / ".local/share").string()};
    fhtest::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};
    std::wstring desktop;
    std::wstring defaultOutput;
    std::wstring config;

    // The config file itself is not created here; the first test asserts that it is absent.
    void SetUp() override {
        // Desktop is created because the expected defaults are relative to it: openfile is the
        // Desktop itself, and output is a folder under it.
        fs::create_directories(home / "Desktop");
        desktop = Wide(home / "Desktop");
        defaultOutput = desktop + L"/Fernhollow Video Compressor";
        // An ASSERT in SetUp ends the test at once; without the app data folder there is nowhere
        // for the config file to live.
        ASSERT_TRUE(EnsureAppDataDir());
        config = GetConfigIniPath();
    }

    // The file as the program writes it: UTF-16LE after FF FE.
    void WriteConfig(const std::wstring& text) const {
        // The temporary stream truncates the file and is closed at the end of the statement, so
        // the whole text is on disk before Started reads it and nothing from an earlier case
        // remains.
        std::ofstream(ShareCode::WideToUtf8(config), std::ios::binary)
            << ShareCode::EncodeIniText(text, ShareCode::IniEncoding::Utf16Le);
    }

    // As the program has them once its start is over: read, then the output
    // folder checked (off the window's thread there).
    OutParamManager Started() const {
        OutParamManager store(config);
        store.Load();
        // Load alone keeps the stored output as it is; only this step may replace it with the
        // default.
        store.output = OutParamManager::CheckedOutputDir(store.output);
        return store;
    }
};

// Every field a restart should carry over is compared for both session kinds, using at() so that a
// missing session throws instead of being inserted.
void ExpectSameSettings(const OutParamManager& a, const OutParamManager& b) {
    for (const int32_t type : {kSessionVideo, kSessionGif}) {
        SCOPED_TRACE(type);
        const CompressParam& x = a.sessions.at(type);
        const CompressParam& y = b.sessions.at(type);
        EXPECT_EQ(x.pixscale, y.pixscale);
        EXPECT_EQ(x.compresslevel, y.compresslevel);
        EXPECT_EQ(x.cmode, y.cmode);
        EXPECT_EQ(x.format, y.format);
    }
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.openfile, b.openfile);
    EXPECT_EQ(a.sessiontype, b.sessiontype);
    EXPECT_EQ(a.createdir, b.createdir);
    EXPECT_EQ(a.hwconfig, b.hwconfig);
    EXPECT_EQ(a.missionnum, b.missionnum);
    EXPECT_EQ(a.needsourcedir, b.needsourcedir);
    EXPECT_EQ(a.HwEncoderFlag, b.HwEncoderFlag);
}

TEST_F(SettingsTest, FirstStartWithoutFileHasTheDefaults) {
    ASSERT_FALSE(fs::exists(ShareCode::WideToUtf8(config)));
    const OutParamManager store = Started();

    // Loading a missing file leaves behind a file that holds only the FF FE byte-order mark and no
    // keys.
    EXPECT_EQ(ReadBytes(config), "\xFF\xFE");
    const CompressParam& video = store.sessions.at(kSessionVideo);
    const CompressParam& gif = store.sessions.at(kSessionGif);
    EXPECT_EQ(video.pixscale, 100);
    EXPECT_EQ(video.compresslevel, 30);
    EXPECT_EQ(video.cmode, 0);
    EXPECT_EQ(video.format, L"mp4");
    EXPECT_EQ(gif.pixscale, 100);
    EXPECT_EQ(gif.compresslevel, 30);
    EXPECT_EQ(gif.format, L"gif");
    EXPECT_EQ(store.output, defaultOutput);
    // The default output is returned as a path only; neither loading nor the check creates it.
    EXPECT_FALSE(fs::exists(home / "Desktop/Fernhollow Video Compressor"));
    EXPECT_EQ(store.openfile, desktop);
    EXPECT_EQ(store.sessiontype, kSessionVideo);
    EXPECT_EQ(store.missionnum, 2);
    EXPECT_TRUE(store.hwconfig);
    EXPECT_FALSE(store.createdir);
    EXPECT_FALSE(store.needsourcedir);
    EXPECT_FALSE(store.HwEncoderFlag);
}

// Before writing, each "{dir}" in ini is replaced by an existing folder; expect then checks the
// store that Started builds from that text.
struct LoadCase {
    const char* name;
    const wchar_t* ini;  // "{dir}" stands for an existing folder
    std::function<void(const OutParamManager&)> expect;
};

const CompressParam& Video(const OutParamManager& s) {
    return s.sessions.at(kSessionVideo);
}
const CompressParam& Gif(const OutParamManager& s) {
    return s.sessions.at(kSessionGif);
}

TEST_F(SettingsTest, ReadValuesAreValidated) {
    // The non-ASCII folder name checks that a wide path survives the round trip through the file.
    const fs::path kept = temp.path() / "out 视频";
    fs::create_directories(kept);
    const std::wstring keptDir = Wide(kept);
    const std::wstring fallback = defaultOutput;

    // Traced ranges: missionnum above 3 is clamped to 3, while 0 or less falls back to 2.
    // compresslevel outside 10 to 100 becomes 30, except that 0 is kept for GIF only. pixscale 9
    // or 101 becomes 100. cmode outside 0 to 2 becomes 0, and sessiontype outside 1 to 2 becomes
    // 1. Only "mp4" and an empty format survive, with "mkv" becoming "mp4".
    const LoadCase cases[] = {
        {"missionnum 7", L"[COMMONSET]\r\nmissionnum=7\r\n",
         [](const auto& s) { EXPECT_EQ(s.missionnum, 3); }},
        {"missionnum 0", L"[COMMONSET]\r\nmissionnum=0\r\n",
         [](const auto& s) { EXPECT_EQ(s.missionnum, 2); }},
        {"missionnum -1", L"[COMMONSET]\r\nmissionnum=-1\r\n",
         [](const auto& s) { EXPECT_EQ(s.missionnum, 2); }},
        {"missionnum 3", L"[COMMONSET]\r\nmissionnum=3\r\n",
         [](const auto& s) { EXPECT_EQ(s.missionnum, 3); }},
        {"missionnum 1", L"[COMMONSET]\r\nmissionnum=1\r\n",
         [](const auto& s) { EXPECT_EQ(s.missionnum, 1); }},
        {"keys in any case", L"[commonset]\r\nMissionNum=1\r\nHWCONFIG=0\r\n",
         [](const auto& s) {
             // Section and key names match regardless of case: "commonset" and "MissionNum" are
             // still read.
             EXPECT_EQ(s.missionnum, 1);
             EXPECT_FALSE(s.hwconfig);
         }},
        {"preferences", L"[APP]\r\nHwEncoderFlag=1\r\n[COMMONSET]\r\ncreatedir=1\r\nhwconfig=0\r\n",
         [](const auto& s) {
             EXPECT_TRUE(s.HwEncoderFlag);
             EXPECT_TRUE(s.createdir);
             EXPECT_FALSE(s.hwconfig);
         }},
        {"level 5", L"[VIDEO]\r\ncompresslevel=5\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).compresslevel, 30); }},
        {"level 10", L"[VIDEO]\r\ncompresslevel=10\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).compresslevel, 10); }},
        {"level 100", L"[VIDEO]\r\ncompresslevel=100\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).compresslevel, 100); }},
        {"level 101", L"[VIDEO]\r\ncompresslevel=101\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).compresslevel, 30); }},
        {"video level 0", L"[VIDEO]\r\ncompresslevel=0\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).compresslevel, 30); }},
        {"pixscale", L"[VIDEO]\r\npixscale=9\r\n[GIF]\r\npixscale=50\r\n",
         [](const auto& s) {
             // The same key is read separately per section, so the video value falls back while
             // the GIF value of 50 is kept.
             EXPECT_EQ(Video(s).pixscale, 100);
             EXPECT_EQ(Gif(s).pixscale, 50);
         }},
        {"pixscale 101", L"[GIF]\r\npixscale=101\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).pixscale, 100); }},
        {"format mkv", L"[VIDEO]\r\nformat=mkv\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).format, L"mp4"); }},
        {"format MP4", L"[VIDEO]\r\nformat=MP4\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).format, L"mp4"); }},
        // Keeping the source's container is a choice that lasts.
        {"format empty", L"[VIDEO]\r\nformat=\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).format, L""); }},
        {"format absent", L"[VIDEO]\r\ncmode=1\r\n",
         [](const auto& s) {
             // An absent format keeps the default, while another key in the same section is still
             // read.
             EXPECT_EQ(Video(s).format, L"mp4");
             EXPECT_EQ(Video(s).cmode, 1);
         }},
        {"cmode 3", L"[VIDEO]\r\ncmode=3\r\n", [](const auto& s) { EXPECT_EQ(Video(s).cmode, 0); }},
        {"cmode -1", L"[VIDEO]\r\ncmode=-1\r\n",
         [](const auto& s) { EXPECT_EQ(Video(s).cmode, 0); }},
        {"cmode 2", L"[VIDEO]\r\ncmode=2\r\n", [](const auto& s) { EXPECT_EQ(Video(s).cmode, 2); }},
        // "Original quality" of the GIF dialog lasts; other levels below 10 do not.
        {"gif level 0", L"[GIF]\r\ncompresslevel=0\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).compresslevel, 0); }},
        {"gif level 5", L"[GIF]\r\ncompresslevel=5\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).compresslevel, 30); }},
        {"gif level 85", L"[GIF]\r\ncompresslevel=85\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).compresslevel, 85); }},
        {"gif level absent", L"[GIF]\r\npixscale=40\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).compresslevel, 30); }},
        {"gif level empty", L"[GIF]\r\ncompresslevel=\r\n",
         [](const auto& s) { EXPECT_EQ(Gif(s).compresslevel, 30); }},
        {"sessiontype 0", L"[PUBLIC]\r\nsessiontype=0\r\n",
         [](const auto& s) { EXPECT_EQ(s.sessiontype, 1); }},
        {"sessiontype 3", L"[PUBLIC]\r\nsessiontype=3\r\n",
         [](const auto& s) { EXPECT_EQ(s.sessiontype, 1); }},
        {"sessiontype 2", L"[PUBLIC]\r\nsessiontype=2\r\n",
         [](const auto& s) { EXPECT_EQ(s.sessiontype, 2); }},
        {"needsourcedir", L"[PUBLIC]\r\nneedsourcedir=1\r\n",
         [](const auto& s) { EXPECT_TRUE(s.needsourcedir); }},
        {"output missing", L"[PUBLIC]\r\noutput=/nowhere/at all\r\n",
         [&fallback](const auto& s) { EXPECT_EQ(s.output, fallback); }},
        {"output empty", L"[PUBLIC]\r\noutput=\r\n",
         [&fallback](const auto& s) { EXPECT_EQ(s.output, fallback); }},
        {"output existing", L"[PUBLIC]\r\noutput={dir}\r\nopenfile={dir}\r\n",
         [&keptDir](const auto& s) {
             // An existing folder is kept exactly as stored.
             EXPECT_EQ(s.output, keptDir);
             EXPECT_EQ(s.openfile, keptDir);
         }},
        {"garbage numbers", L"[COMMONSET]\r\nmissionnum=abc\r\n[VIDEO]\r\ncompresslevel=55x\r\n",
         [](const auto& s) {
             // "abc" has no leading digits and falls back to 2, while "55x" is read as its leading
             // 55, which is in range.
             EXPECT_EQ(s.missionnum, 2);
             EXPECT_EQ(Video(s).compresslevel, 55);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring ini = c.ini;
        // The search restarts from the start after each replacement; this ends because keptDir
        // itself never contains "{dir}".
        for (size_t at = ini.find(L"{dir}"); at != std::wstring::npos; at = ini.find(L"{dir}")) {
            ini.replace(at, 5, keptDir);
        }
        WriteConfig(ini);
        // Each case gets a fresh store, so nothing loaded by an earlier case can leak into its
        // checks.
        c.expect(Started());
    }
}

TEST_F(SettingsTest, StoreWithoutFileSavesEveryKeyAsUtf16) {
    OutParamManager store = Started();
    store.Save();

    const std::string bytes = ReadBytes(config);
    // This guards the substr below against a file shorter than the byte-order mark.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // DecodeIniBytes reports the encoding it found, so this checks that Save wrote UTF-16LE and
    // not merely that the first two bytes match.
    const ShareCode::DecodedIni decoded = ShareCode::DecodeIniBytes(bytes);
    EXPECT_EQ(decoded.encoding, ShareCode::IniEncoding::Utf16Le);
    const ShareCode::IniText ini(decoded.text);
    // These ten keys are everything Save writes, even when every value is still a default.
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {
        {L"VIDEO", L"pixscale"}, {L"VIDEO", L"compresslevel"}, {L"VIDEO", L"format"},
        {L"VIDEO", L"cmode"},    {L"GIF", L"pixscale"},        {L"GIF", L"compresslevel"},
        {L"PUBLIC", L"output"},  {L"PUBLIC", L"sessiontype"},  {L"PUBLIC", L"needsourcedir"},
        {L"PUBLIC", L"openfile"}};
    for (const auto& [section, key] : keys) {
        EXPECT_TRUE(ini.Find(section, key).has_value()) << section << " " << key;
    }
    // The preferences and the checker's flag are not the shut-down's to write.
    EXPECT_FALSE(ini.Find(L"COMMONSET", L"missionnum").has_value());
    EXPECT_FALSE(ini.Find(L"APP", L"HwEncoderFlag").has_value());

    // Reloading what Save wrote must give back the same store.
    ExpectSameSettings(Started(), store);
}

TEST_F(SettingsTest, ChangedSettingsSurviveARestart) {
    const fs::path out = temp.path() / "输出 folder";
    fs::create_directories(out);

    OutParamManager store = Started();
    // Started has already filled both sessions, so operator[] edits the existing entries rather
    // than inserting new ones.
    CompressParam& video = store.sessions[kSessionVideo];
    video.pixscale = 40;
    video.compresslevel = 75;
    video.cmode = 2;
    video.format = L"";  // keep the source's container
    CompressParam& gif = store.sessions[kSessionGif];
    gif.pixscale = 10;
    gif.compresslevel = 0;  // original quality
    store.output = Wide(out);
    // openfile names a path that does not exist and is still carried over unchanged, since only
    // output is checked.
    store.openfile = Wide(temp.path() / "视频 ✓");
    store.sessiontype = kSessionGif;
    store.needsourcedir = true;
    store.Save();
    // The arguments are createdir, hwconfig and the job count, as the next test shows; Save does
    // not write these.
    store.SaveCommonSet(true, false, 3);

    const OutParamManager restarted = Started();
    ExpectSameSettings(restarted, store);
    EXPECT_EQ(restarted.sessions.at(kSessionVideo).format, L"");
    EXPECT_EQ(restarted.sessions.at(kSessionGif).compresslevel, 0);

    // A copy, as the file list takes one per start, is the same store.
    const OutParamManager copy = restarted;
    ExpectSameSettings(copy, restarted);
    // GetFile on the copy still names the same config file, so a save through the copy writes to
    // that file.
    EXPECT_EQ(copy.GetFile(), config);
}

TEST_F(SettingsTest, SaveCommonSetHoldsTheJobCountToWhatARestartReads) {
    struct {
        int32_t given;
        int32_t stored;
    } const cases[] = {{1, 1}, {3, 3}, {7, 3}, {0, 2}, {-4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        OutParamManager store = Started();
        store.SaveCommonSet(true, false, c.given);
        EXPECT_EQ(store.missionnum, c.stored);
        EXPECT_TRUE(store.createdir);
        EXPECT_FALSE(store.hwconfig);

        const OutParamManager restarted = Started();
        EXPECT_EQ(restarted.missionnum, c.stored);
        EXPECT_TRUE(restarted.createdir);
        EXPECT_FALSE(restarted.hwconfig);
    }
}

TEST_F(SettingsTest, HardwareFlagIsReadButNeverWritten) {
    WriteConfig(L"[APP]\r\nHwEncoderFlag=1\r\n");
    OutParamManager store = Started();
    EXPECT_TRUE(store.HwEncoderFlag);
    // The in-memory change is dropped: neither save writes the APP key, so the restart still reads
    // 1.
    store.HwEncoderFlag = false;
    store.Save();
    store.SaveCommonSet(false, true, 2);
    EXPECT_TRUE(Started().HwEncoderFlag);
}

// An output folder on a share that stopped answering: reading the settings
// asks nothing of it (the window opens at once), only the check does, and
// the check keeps the stored folder once the share fails: failing is not
// being gone.
TEST_F(SettingsTest, OnlyTheOutputFolderCheckAsksTheOutputFolder) {
    using namespace std::chrono_literals;
    const fs::path mountPoint = temp.path() / "share";
    fs::create_directories(mountPoint);
    const std::wstring stored = Wide(mountPoint / "out");
    WriteConfig(L"[PUBLIC]\r\noutput=" + stored + L"\r\n");
    // These are declared before the share, so the share is destroyed first and releases any held
    // request; the future's destructor can then finish instead of waiting forever.
    std::future<std::wstring> loaded;
    std::future<std::wstring> checked;
    // Made after the futures, so it goes first and lets a held one end.
    fhtest::SilentShare share(mountPoint);
    // The test needs a share that can be mounted; without one it is skipped.
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();

    // Load runs on its own thread so that a hang on the share shows up as a timeout instead of
    // blocking the test.
    loaded = std::async(std::launch::async, [this] {
        OutParamManager store(config);
        store.Load();
        return store.output;
    });
    ASSERT_EQ(loaded.wait_for(60s), std::future_status::ready) << "reading waits for the share";
    EXPECT_EQ(loaded.get(), stored);
    // With a zero wait, false means that no request from Load ever reached the share.
    EXPECT_FALSE(share.WaitForHeldRequest(0ms)) << "reading asked the share";

    int error = 0;
    checked = std::async(std::launch::async, [&stored, &error] {
        return OutParamManager::CheckedOutputDir(stored, &error);
    });
    // The check blocks inside the share until Release, which proves it asked the share.
    ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the check never asked the share";
    share.Release();
    ASSERT_EQ(checked.wait_for(60s), std::future_status::ready);
    // The stored folder is kept and the error is reported, because a share that fails has not gone
    // away.
    EXPECT_EQ(checked.get(), stored);
    EXPECT_NE(error, 0);
}

// Only a stored folder that is gone (nothing there, not a folder) gives way
// to the default; one that answers an error (its server down for a moment)
// is kept, with the error, to be told.
TEST_F(SettingsTest, OnlyAnOutputFolderThatIsGoneIsReplaced) {
    const fs::path there = temp.path() / "there";
    fs::create_directories(there);
    std::ofstream(temp.path() / "file") << "x";
    // The link points at a path that never exists, so it counts as gone even though the link
    // itself is there.
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
    const fs::path mountPoint = temp.path() / "share";
    fs::create_directories(mountPoint);
    fhtest::SilentShare share(mountPoint, fhtest::SilentShare::Answer::Error);
    struct Case {
        const char* what;
        fs::path stored;
        bool kept;
        int error;
    };
    std::vector<Case> cases = {
        {"a folder", there, true, 0},
        {"nothing there", temp.path() / "missing", false, 0},
        {"a file", temp.path() / "file", false, 0},
        {"below a file", temp.path() / "file" / "out", false, 0},
        {"a link to nothing", temp.path() / "dangling", false, 0},
    };
    if (share.Mounted()) cases.push_back({"an I/O error", mountPoint / "out", true, EIO});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from -1 proves the check itself writes 0 when nothing failed.
        int error = -1;
        const std::wstring stored = Wide(c.stored);
        EXPECT_EQ(OutParamManager::CheckedOutputDir(stored, &error),
                  c.kept ? stored : defaultOutput);
        EXPECT_EQ(error, c.error);
    }
    // The skip comes last so that the local cases still ran and counted before the result is
    // marked skipped.
    if (!share.Mounted()) GTEST_SKIP() << "no share that answers EIO: " << share.WhyNot();
}

}  // namespace
