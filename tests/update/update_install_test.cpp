// The whole update of an installed copy: `cmake --install` into a prefix of
// the test's own, packages made by scripts/make-update-package.sh, a
// loopback service, and the installed updater. The program in the prefix
// and in the packages is a stand-in script that notes each start, so the
// test sees which version the updater started; the swap, the start, the
// watch and the way back are the real updater's.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/service_test_server.h"
#include "support/child_process.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fhtest::ScriptedReply;

// The path the updater asks for its manifest; RunUpdater scripts the service's reply here before
// each run, and the read-only test counts requests to it to show no request was made.
constexpr char kManifestPath[] = "/api/v1/update/manifest";
// Passed to the updater as the running program's version, build 267: so a package of 267 (s_same)
// or 100 (s_older) is not newer, while 268 is.
constexpr char kVersionInfo[] = "/verinfo=FHVideoCompressor 2.6.7 (267) linux-x86_64";

// Stand-ins for the program: each notes its start in $FH_TEST_STARTS.
constexpr char kOldProgram[] = "#!/bin/sh\necho old >> \"$FH_TEST_STARTS\"\n";
// Notes "new" and its own pid, then execs sleep so that same pid keeps running for ten seconds;
// TearDown reads the pid back from the starts file to end it.
constexpr char kNewProgram[] = "#!/bin/sh\necho \"new $$\" >> \"$FH_TEST_STARTS\"\nexec sleep 10\n";
// Notes its start and exits with status 1 at once; the rolled-back test expects "broken" followed
// by "old" in the starts file.
constexpr char kBrokenProgram[] = "#!/bin/sh\necho broken >> \"$FH_TEST_STARTS\"\nexit 1\n";

// Reads the whole file as bytes; a file that does not exist yet gives an empty string, which
// StartsAfter and Outcome rely on before the updater has written anything.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates, so a shorter text never keeps the tail of what was there; the temporary stream is
// flushed and closed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The exit code of a tool run to its end; its standard error in `log`.
int RunTool(const std::vector<std::string>& args, const std::string& log,
            const std::vector<std::string>& env = {}) {
    // The result is -1 both when the tool cannot be started and when it has not exited within 120
    // seconds, so a caller that compares with 0 treats both as failure.
    fhtest::ChildProcess tool(args, {.env = env, .errorFile = log});
    if (!tool.Started()) return -1;
    return tool.WaitExit(std::chrono::seconds(120)).value_or(-1);
}

fs::path AppFolderOf(const fs::path& prefix) {
    return prefix / "lib/fhvideocompressor";
}

// A copy of the installed prefix whose program is `program`.
void CopyInstall(const fs::path& from, const fs::path& to, const std::string& program) {
    // copy_symlinks copies links as links rather than the files they name, so links in the
    // installation stay links in each copy.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path app = AppFolderOf(to) / "FHVideoCompressor";
    WriteFile(app, program);
    fs::permissions(app, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// Filled by MakePackage; when the packing script fails, every field stays empty and s_setup holds
// the reason.
struct Package {
    std::string name;      // the package's file name
    std::string bytes;     // the package
    std::string manifest;  // the service's reply
    std::string key;       // the script's last line
};

// Every name under `folder` with its mode and bytes (or link target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Each key is a path relative to `folder`; each value is the lstat mode, a colon, then the
    // bytes of a file or the target of a link (a folder has only its mode). Two equal snapshots
    // therefore mean no entry was added, removed, rewritten, relinked or had its mode changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        // lstat, so a link's own mode is recorded instead of its target's.
        lstat(entry.path().c_str(), &info);
        std::string value = std::to_string(info.st_mode) + ":";
        if (entry.is_symlink()) {
            value += fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            value += ReadFile(entry.path());
        }
        files[fs::relative(entry.path(), folder).string()] = value;
    }
    return files;
}

// Setup for the whole suite installs once, makes two keys and six packages, and registers each
// package on one shared server; each test then copies the "old" prefix into its own temporary
// folder, so tests share packages but never a prefix.
class InstalledUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = std::make_unique<fhtest::TempDir>();
        s_server = std::make_unique<fhtest::ServiceTestServer>();
        const fs::path installed = s_root->path() / "installed";
        // s_setup keeps the first setup failure; each later step runs only while it is empty, and
        // SetUp asserts it, so a failed install makes every test fail with that reason.
        s_setup =
            RunTool({FH_CMAKE_COMMAND, "--install", FH_BUILD_DIR, "--prefix", installed.string()},
                    s_root->File("install.log")) == 0
                ? ""
                : "cmake --install failed: " + ReadFile(s_root->File("install.log"));
        // key.pem signs all packages but s_otherKey, which other.pem signs; its signature and its
        // package serve as ones the installation's key must refuse.
        for (const char* key : {"key.pem", "other.pem"}) {
            if (s_setup.empty() && RunTool({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519",
                                            "-out", s_root->File(key)},
                                           s_root->File("openssl.log")) != 0) {
                s_setup = "no key: " + ReadFile(s_root->File("openssl.log"));
            }
        }
        if (!s_setup.empty()) return;
        // The prefix every test starts from: the installation, its program a
        // stand-in.
        CopyInstall(installed, s_root->path() / "old", kOldProgram);
        // Each label gets its own build folder, output folder and served path files/<label>/, so
        // good, broken and other, all of version 268, never overwrite one another.
        s_good = MakePackage("good", "268", kNewProgram, "key.pem");
        s_broken = MakePackage("broken", "268", kBrokenProgram, "key.pem");
        s_same = MakePackage("same", "267", kNewProgram, "key.pem");
        s_older = MakePackage("older", "100", kNewProgram, "key.pem");
        s_otherKey = MakePackage("other", "268", kNewProgram, "other.pem");
        s_next = MakePackage("next", "269", kNewProgram, "key.pem");
    }
    static void TearDownTestSuite() {
        s_server.reset();
        s_root.reset();
    }

    // A package of the installation with `program`, served under
    // files/<label>/.
    static Package MakePackage(const std::string& label, const std::string& version,
                               const std::string& program, const std::string& key) {
        const fs::path prefix = s_root->path() / ("build-" + label);
        CopyInstall(s_root->path() / "installed", prefix, program);
        WriteFile(AppFolderOf(prefix) / "VERSION", version + "\n");
        const fs::path out = s_root->path() / ("out-" + label);
        const std::string printed = s_root->File("printed-" + label);
        const std::string log = s_root->File("make-" + label + ".log");
        // bash runs "$@" (the script and its arguments, with "make" as $0) and sends its standard
        // output to the file named in PRINTED, so the path travels in the environment rather than
        // being quoted into the command text.
        const int code =
            RunTool({"/bin/bash", "-c", "\"$@\" > \"$PRINTED\"", "make", FH_MAKE_UPDATE_PACKAGE,
                     prefix.string(), version, s_root->File(key),
                     s_server->Base() + "files/" + label + "/", out.string()},
                    log, {"PRINTED=" + printed});
        Package package;
        if (code != 0) {
            s_setup = "make-update-package.sh failed: " + ReadFile(log);
            return package;
        }
        package.name = "fhvideocompressor-" + version + ".tar.gz";
        package.bytes = ReadFile(out / package.name);
        package.manifest = ReadFile(out / "manifest.json");
        // Trailing newlines go first so rfind finds the newline before the last line:
        // "signed\nKEY\n" gives "KEY"; with no newline at all rfind gives npos, npos + 1 wraps to
        // 0, and the whole text is taken.
        std::string text = ReadFile(printed);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        package.key = text.substr(text.rfind('\n') + 1);
        // Only the package is served under the label's path; the manifest is set as the reply to
        // kManifestPath on each RunUpdater call.
        s_server->On("GET", "/files/" + label + "/" + package.name,
                     ScriptedReply{200, package.bytes, "application/octet-stream"});
        return package;
    }

    void SetUp() override {
        ASSERT_EQ(s_setup, "");
        CopyInstall(s_root->path() / "old", Prefix(), kOldProgram);
        UseTestingUpdater();
        // The installation's update key is the test's.
        const fs::path config = AppFolder() / "service.json";
        // service.json is read-only in the installation: write permission is added only for this
        // write and taken away again, so the snapshot sees its installed mode.
        fs::permissions(config, fs::perms::owner_write, fs::perm_options::add);
        WriteFile(config, R"({"update_key":")" + s_good.key + R"("})");
        fs::permissions(config, fs::perms::owner_write, fs::perm_options::remove);
        m_before = Snapshot(Prefix());
    }

    void TearDown() override {
        // The new stand-in sleeps: end it.
        std::istringstream lines(ReadFile(Starts()));
        std::string word;
        int pid = 0;
        while (lines >> word) {
            // pid > 1 keeps a missing or garbled pid (left as 0) or 1 away from kill, where 0
            // would signal this whole process group.
            if (word == "new" && lines >> pid && pid > 1) kill(pid, SIGTERM);
        }
        // One test makes the program folder read-only; owner permissions come back so the
        // temporary folder can be removed.
        fs::permissions(AppFolder(), fs::perms::owner_all, fs::perm_options::add);
    }

    // The installed updater with its waits shortenable (a test build of it).
    void UseTestingUpdater() {
        // overwrite_existing because the installation has a VoUp already; the two-update test
        // calls this again because the first update brought in the package's VoUp.
        fs::copy_file(FH_VOUP_TESTING, AppFolder() / "VoUp", fs::copy_options::overwrite_existing);
    }

    fs::path Prefix() const { return m_dir.path() / "prefix"; }
    fs::path AppFolder() const { return AppFolderOf(Prefix()); }
    std::string Starts() const { return m_dir.File("starts"); }
    fs::path DataFolder() const { return m_dir.path() / "data/FHVideoCompressor"; }

    // The installed updater, as the program starts it once it has ended.
    int RunUpdater(const std::string& manifest, const std::string& versionInfo = kVersionInfo) {
        s_server->On("GET", kManifestPath, ScriptedReply{200, manifest});
        const std::string log = m_dir.File("voup.log");
        // The process given as /ppid has already been run to its end and waited for, as the
        // program has ended by the time it starts the updater.
        fhtest::ChildProcess ended({"/bin/true"}, {});
        const pid_t parent = ended.Pid();
        ended.WaitExit(10s);
        fhtest::ChildProcess updater(
            {(AppFolder() / "VoUp").string(),
             "/appfile=" + (AppFolder() / "FHVideoCompressor").string(), "/oversea=1",
             "/ppid=" + std::to_string(parent), "/urlbasemain=" + s_server->Base(), versionInfo},
            {.env = {"XDG_DATA_HOME=" + m_dir.File("data"), "FH_TEST_STARTS=" + Starts(),
                     "FH_VOUP_START_WINDOW_MS=1500"},
             .errorFile = log});
        const int code = updater.WaitExit(120s).value_or(-1);
        // The updater's standard error goes into the test's output so a failing case shows what
        // the updater did.
        std::cerr << ReadFile(log);
        return code;
    }

    // The starts noted once `count` have come, without pids.
    std::vector<std::string> StartsAfter(size_t count) const {
        std::vector<std::string> starts;
        // Polls up to 100 times at 50 ms, about five seconds, because a started program may note
        // itself after the updater has exited; if `count` never comes, what was seen is returned
        // so the comparison shows it.
        for (int i = 0; i < 100; ++i) {
            starts.clear();
            std::istringstream lines(ReadFile(Starts()));
            for (std::string line; std::getline(lines, line);) {
                // Cuts each line at its first space: "new 4321" becomes "new", while "old" has no
                // space and stays whole.
                starts.push_back(line.substr(0, line.find(' ')));
            }
            if (starts.size() >= count) break;
            std::this_thread::sleep_for(50ms);
        }
        return starts;
    }

    std::string Outcome() const { return ReadFile(DataFolder() / "update-result"); }

    // Nothing of the update is left beside the program folder or in the
    // data folder.
    void ExpectNoLeftovers() const {
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(Prefix() / "lib")) {
            beside.push_back(entry.path().filename().string());
        }
        // Only the program folder may remain in lib; any folder the updater made beside it fails
        // this.
        EXPECT_EQ(beside, std::vector<std::string>{"fhvideocompressor"});
        std::error_code error;
        // A data folder with no update folder sets `error`, and that also counts as nothing left.
        EXPECT_TRUE(fs::is_empty(DataFolder() / "update", error) || error);
    }

    fhtest::TempDir m_dir;
    std::map<std::string, std::string> m_before;

    static inline std::unique_ptr<fhtest::TempDir> s_root;
    static inline std::unique_ptr<fhtest::ServiceTestServer> s_server;
    static inline std::string s_setup;
    static inline Package s_good, s_broken, s_same, s_older, s_otherKey, s_next;
};

// Exit 0 and outcome "updated" with the package's program, version, links and files in place, and
// a single start, of the new program.
TEST_F(InstalledUpdate, TheNewVersionIsInstalledAndStarted) {
    EXPECT_EQ(RunUpdater(s_good.manifest), 0);
    EXPECT_EQ(ReadFile(AppFolder() / "FHVideoCompressor"), kNewProgram);
    EXPECT_EQ(ReadFile(AppFolder() / "VERSION"), "268\n");
    EXPECT_EQ(fs::canonical(Prefix() / "bin/fhvideocompressor"),
              fs::canonical(AppFolder() / "FHVideoCompressor"));
    for (const char* name : {"VoUp", "Tulmarin", "FHCrashReport", "libnode.so", "service.json"}) {
        EXPECT_TRUE(fs::exists(AppFolder() / name)) << name;
    }
    EXPECT_EQ(StartsAfter(1), std::vector<std::string>{"new"});
    EXPECT_EQ(Outcome(), "outcome=updated\nversion=268\n");
    ExpectNoLeftovers();
    // Whatever the umask was when it was packed: nothing for others to write,
    // nothing set-id.
    for (const auto& entry : fs::recursive_directory_iterator(AppFolder())) {
        // Links are skipped since their own mode bits carry no meaning; everything else must have
        // no group or other write and no set-user-id, set-group-id or sticky bit.
        struct stat info {};
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        if (S_ISLNK(info.st_mode)) continue;
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX), 0u)
            << entry.path();
    }
}

// The key comes from the configure setting alone; the package carries it on,
// so the installed new version takes the next update too.
TEST_F(InstalledUpdate, TwoUpdatesInARowWithTheKeyFromTheConfigureSetting) {
    // A fresh configure with FH_UPDATE_KEY makes service.json; copying it over the installed one
    // means the key comes from that setting and nothing else.
    const fs::path configured = m_dir.path() / "configured";
    const std::string log = m_dir.File("configure.log");
    ASSERT_EQ(
        RunTool({FH_CMAKE_COMMAND, "-S", FH_SOURCE_DIR, "-B", configured.string(), "-G", "Ninja",
                 "-DFH_BUILD_TESTS=OFF", "-DFH_BUILD_BENCH=OFF", "-DFH_UPDATE_KEY=" + s_good.key},
                log),
        0)
        << ReadFile(log);
    const fs::path config = AppFolder() / "service.json";
    fs::remove(config);
    fs::copy_file(configured / "bin/service.json", config);
    ASSERT_NE(ReadFile(config).find(s_good.key), std::string::npos);

    EXPECT_EQ(RunUpdater(s_good.manifest), 0);
    EXPECT_EQ(ReadFile(AppFolder() / "VERSION"), "268\n");
    EXPECT_NE(ReadFile(config).find(s_good.key), std::string::npos);
    // After the first update VoUp is the packaged one, so the testing build goes back in; the
    // version passed is now 268, so 269 counts as newer.
    UseTestingUpdater();
    EXPECT_EQ(RunUpdater(s_next.manifest, "/verinfo=FHVideoCompressor 2.6.8 (268) linux-x86_64"),
              0);
    EXPECT_EQ(ReadFile(AppFolder() / "VERSION"), "269\n");
    EXPECT_EQ(Outcome(), "outcome=updated\nversion=269\n");
    ExpectNoLeftovers();
}

// Lets unique_ptr free the libarchive reader on every return from PackedModes.
struct ArchiveReadDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

// Every entry of a package with its mode, owner and group.
std::map<std::string, std::string> PackedModes(const std::string& package) {
    std::map<std::string, std::string> modes;
    std::unique_ptr<archive, ArchiveReadDeleter> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_all(reader.get());
    // An unreadable package gives an empty map, so every later lookup in the test fails.
    if (archive_read_open_filename(reader.get(), package.c_str(), 65536) != ARCHIVE_OK) {
        return modes;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        char text[32];
        // Value is octal permissions, uid and gid: a folder owned by root with mode 0755 gives
        // "0755 0:0"; entry names are as stored, folders with a trailing slash, such as
        // "./closed/".
        std::snprintf(text, sizeof text, "%04o %lld:%lld",
                      static_cast<unsigned>(archive_entry_perm(entry)),
                      static_cast<long long>(archive_entry_uid(entry)),
                      static_cast<long long>(archive_entry_gid(entry)));
        modes[archive_entry_pathname(entry)] = text;
    }
    return modes;
}

// The script packs what the umask gave normalised, and keeps the key.
TEST_F(InstalledUpdate, ThePackingScriptNormalisesModesAndKeepsTheKey) {
    const fs::path prefix = m_dir.path() / "packer";
    CopyInstall(s_root->path() / "installed", prefix, kNewProgram);
    const fs::path app = AppFolderOf(prefix);
    // Each mode is set on a fresh entry and then expected packed normalised with owner and group
    // 0: files to 0755 or 0644 (0775 gives 0755, 0600 gives 0644, 04755 loses set-user-id),
    // folders always to 0755.
    const struct {
        const char* name;
        bool folder;
        mode_t mode;
        const char* packed;
    } cases[] = {
        {"group-runs", false, 0775, "0755 0:0"},   {"everyone-writes", false, 0666, "0644 0:0"},
        {"set-user-id", false, 04755, "0755 0:0"}, {"private", false, 0600, "0644 0:0"},
        {"shared-tmp", true, 01777, "0755 0:0"},   {"closed", true, 0700, "0755 0:0"},
        {"set-group-id", true, 02775, "0755 0:0"}, {"shared-set-gid", true, 03775, "0755 0:0"},
    };
    for (const auto& c : cases) {
        const fs::path path = app / c.name;
        if (c.folder) {
            fs::create_directory(path);
        } else {
            WriteFile(path, "x");
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0) << c.name;
    }
    // A prefix made inside a shared set-gid folder inherits the bit.
    ASSERT_EQ(chmod(app.c_str(), 02755), 0);
    const fs::path out = m_dir.path() / "out";
    const std::string log = m_dir.File("make.log");
    ASSERT_EQ(RunTool({FH_MAKE_UPDATE_PACKAGE, prefix.string(), "270", s_root->File("key.pem"),
                       "https://files.example/", out.string()},
                      log),
              0)
        << ReadFile(log);
    const std::map<std::string, std::string> packed =
        PackedModes((out / "fhvideocompressor-270.tar.gz").string());
    for (const auto& c : cases) {
        // Folders are looked up with a trailing slash, matching how the archive names them.
        const auto found = packed.find(std::string("./") + c.name + (c.folder ? "/" : ""));
        ASSERT_NE(found, packed.end()) << c.name;
        EXPECT_EQ(found->second, c.packed) << c.name;
    }
    EXPECT_EQ(packed.at("./"), "0755 0:0");
    EXPECT_EQ(packed.at("./FHVideoCompressor"), "0755 0:0");
    EXPECT_EQ(packed.at("./service.json"), "0644 0:0");

    // A prefix that names another key is not packed with this one.
    const fs::path config = app / "service.json";
    fs::permissions(config, fs::perms::owner_write, fs::perm_options::add);
    // service.json now names other.pem's key while the package is signed with key.pem; the script
    // must fail, make no package, and say "update key".
    WriteFile(config, R"({"update_key": ")" + s_otherKey.key + R"("})");
    fs::remove_all(out);
    EXPECT_NE(RunTool({FH_MAKE_UPDATE_PACKAGE, prefix.string(), "270", s_root->File("key.pem"),
                       "https://files.example/", out.string()},
                      log),
              0);
    EXPECT_FALSE(fs::exists(out / "fhvideocompressor-270.tar.gz"));
    EXPECT_NE(ReadFile(log).find("update key"), std::string::npos) << ReadFile(log);
}

TEST_F(InstalledUpdate, WhatDoesNotVerifyOrIsNotNewerChangesNothing) {
    // Replaces the value after `"key":"` up to the next quote, so it expects the manifest's
    // compact JSON with no space after the colon: "version":"268" becomes "version":"269".
    const auto replaced = [](std::string text, const std::string& key, const std::string& value) {
        const std::string opening = "\"" + key + "\":\"";
        const size_t at = text.find(opening) + opening.size();
        return text.replace(at, text.find('"', at) - at, value);
    };
    const auto field = [](const std::string& text, const std::string& key) {
        const std::string opening = "\"" + key + "\":\"";
        const size_t at = text.find(opening) + opening.size();
        return text.substr(at, text.find('"', at) - at);
    };
    std::string digest = field(s_good.manifest, "sha256");
    // The first hex digit becomes 'b' if it was 'a' and 'a' otherwise, so the digest always
    // differs from the signed one.
    digest[0] = digest[0] == 'a' ? 'b' : 'a';
    const struct {
        const char* what;
        std::string manifest;
        int exit;
        std::string outcome;
    } cases[] = {
        {"version raised", replaced(s_good.manifest, "version", "269"), 4, "refused"},
        {"digest changed", replaced(s_good.manifest, "sha256", digest), 4, "refused"},
        {"signed by another key",
         replaced(s_good.manifest, "sig", field(s_otherKey.manifest, "sig")), 4, "refused"},
        {"package of another key", s_otherKey.manifest, 4, "refused"},
        {"the running version", s_same.manifest, 2, "nothing-newer"},
        {"an older version", s_older.manifest, 2, "nothing-newer"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // The starts file is removed before each case so StartsAfter(1) sees only this run's start
        // of the old program.
        fs::remove(Starts());
        EXPECT_EQ(RunUpdater(entry.manifest), entry.exit);
        EXPECT_EQ(Snapshot(Prefix()), m_before);
        EXPECT_EQ(StartsAfter(1), std::vector<std::string>{"old"});
        // Only the first line is compared, since these cases check the outcome and not the version
        // line.
        EXPECT_EQ(Outcome().substr(0, Outcome().find('\n')), "outcome=" + entry.outcome);
        ExpectNoLeftovers();
    }
}

// The package goes into a folder of the updater's own, closed to others,
// where a package an earlier updater left behind goes first.
TEST_F(InstalledUpdate, ThePackageFolderIsPrivateAndALeftoverPackageGoesFirst) {
    const fs::path folder = DataFolder() / "update";
    fs::create_directories(folder);
    // An earlier updater's folder left open to all, holding part of a download under the package's
    // name; the update must still succeed and leave the folder 0700.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    WriteFile(folder / s_good.name, "the start of an earlier download");
    EXPECT_EQ(RunUpdater(s_good.manifest), 0);
    EXPECT_EQ(ReadFile(AppFolder() / "VERSION"), "268\n");
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ExpectNoLeftovers();
}

// A link in the package folder's place is not followed: neither the folder
// it names nor a file there under the package's name is changed.
TEST_F(InstalledUpdate, ALinkInThePackageFoldersPlaceIsNotFollowed) {
    const fs::path elsewhere = m_dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
    WriteFile(elsewhere / s_good.name, "not the updater's");
    fs::create_directories(DataFolder());
    // The update folder is a link to a folder of someone else's; the updater exits 3 and changes
    // neither the prefix nor that folder's file or mode.
    fs::create_directory_symlink(elsewhere, DataFolder() / "update");
    EXPECT_EQ(RunUpdater(s_good.manifest), 3);
    EXPECT_EQ(Snapshot(Prefix()), m_before);
    EXPECT_EQ(ReadFile(elsewhere / s_good.name), "not the updater's");
    struct stat info {};
    ASSERT_EQ(lstat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(InstalledUpdate, ANewVersionThatFailsToStartGivesWayToTheOld) {
    // Exit 8: the broken program starts first, then the old one, and the prefix matches its
    // snapshot again.
    EXPECT_EQ(RunUpdater(s_broken.manifest), 8);
    EXPECT_EQ(Snapshot(Prefix()), m_before);
    EXPECT_EQ(StartsAfter(2), (std::vector<std::string>{"broken", "old"}));
    EXPECT_EQ(Outcome(), "outcome=rolled-back\nversion=268\n");
    ExpectNoLeftovers();
}

TEST_F(InstalledUpdate, AProgramFolderTheUserMayNotReplaceChangesNothing) {
    fs::permissions(AppFolder(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // The snapshot is taken again because the folder's mode has just changed.
    m_before = Snapshot(Prefix());
    const size_t asked = s_server->RequestsTo(kManifestPath).size();
    // Exit 7 with no new manifest request: the updater stops before asking the service, and notes
    // "system-install" with an empty version.
    EXPECT_EQ(RunUpdater(s_good.manifest), 7);
    EXPECT_EQ(s_server->RequestsTo(kManifestPath).size(), asked);
    EXPECT_EQ(Snapshot(Prefix()), m_before);
    EXPECT_EQ(StartsAfter(1), std::vector<std::string>{"old"});
    EXPECT_EQ(Outcome(), "outcome=system-install\nversion=\n");
    ExpectNoLeftovers();
}

}  // namespace
