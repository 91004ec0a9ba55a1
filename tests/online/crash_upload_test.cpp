// Crash reports end to end: a process that crashes still ends by its signal,
// leaves one report, and its uploader posts the report as a URL-encoded form
// whose decoded fields equal what the program gave; bounded when the
// endpoint is silent; left-over reports go at the next start.

#include "online/crash_upload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "extlibs/crash_catcher/dump_catch.h"
#include "online/service_config.h"
#include "online/service_test_server.h"
#include "support/child_process.h"
#include "support/hostile_file.h"
#include "support/poll_until.h"
#include "support/test_media.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;

// Path at which the tests expect every uploader post, under the base the child receives through
// FH_SERVICE_BASE; each server scripts and counts requests on it alone.
constexpr char kEndpoint[] = "/DoLoadLog.php";
// These values carry form separators (&, =, +, %20, %2B) and non-ASCII text, so a decoded field
// equals its value only if the uploader escaped every one of them when it built the body.
const std::string kVform = "FHVideoCompressor 2.6.7 (267) linux-x86_64 ä&b=c";
const std::string kUid = "user+1%20&x=y 名前";
const std::string kMcode = "0123abcd%2B+=&";

// `errorFile` non-empty: the child's standard error goes there.
pid_t Spawn(const std::vector<std::string>& args, const std::string& serviceBase,
            const std::string& errorFile = "") {
    // The arguments are copied so that data() gives writable char* pointers, which stay valid
    // until posix_spawn returns; argv must end with a null pointer.
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // FH_SERVICE_BASE comes first and any inherited entry of that name is skipped, so the child
    // sees exactly one value: the test server's base. Everything else, XDG_CACHE_HOME included, is
    // passed on from the parent.
    std::vector<std::string> envOwned = {"FH_SERVICE_BASE=" + serviceBase};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // rfind(prefix, 0) == 0 is a starts-with test: it looks for the prefix only at position 0.
        if (std::string(*entry).rfind("FH_SERVICE_BASE=", 0) != 0) {
            envOwned.push_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : envOwned) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a file given, the child's standard error is opened there, truncated and created with
    // mode 0600; with none, the child shares the test's standard error.
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    // posix_spawn does no PATH search, so owned[0] is used as the path of the program to run.
    const int error =
        posix_spawn(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Gives -1 when the spawn fails, otherwise the child's pid for WaitStatus.
    return error == 0 ? pid : -1;
}

// Blocks until the given child ends and returns the raw wait status, which callers check with
// WIFSIGNALED/WTERMSIG or WIFEXITED/WEXITSTATUS.
int WaitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The crash catcher's own folder under a cache folder of the test's: the
// uploader sends reports from there alone. Its children inherit the variable.
class CrashFolder {
public:
    // cache_ is built before this body runs, so its path exists when XDG_CACHE_HOME is set to it.
    // Children spawned while this object lives get the "dravesk" folder below it as their crash
    // folder.
    CrashFolder() {
        ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
        fs::create_directories(path());
    }
    // Unsets rather than restores, so any XDG_CACHE_HOME the test process had before is gone
    // afterwards.
    ~CrashFolder() { ::unsetenv("XDG_CACHE_HOME"); }
    // Copying is deleted because two copies would each unset the variable when destroyed.
    CrashFolder(const CrashFolder&) = delete;
    CrashFolder& operator=(const CrashFolder&) = delete;

    fs::path path() const { return cache_.path() / "dravesk"; }

private:
    fhtest::TempDir cache_;
};

// Lists every entry directly in the folder (files, links and subfolders alike) in directory order.
// The error_code overloads make a missing or unreadable folder give an empty or partial list
// instead of throwing.
std::vector<fs::path> Reports(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        found.push_back(it->path());
    }
    return found;
}

// The uploader runs on after the crashed process: wait for its last step.
bool WaitUntilEmpty(const fs::path& folder, std::chrono::seconds bound) {
    // Polls every 20 ms and gives false once the bound has passed with entries still present; a
    // folder that does not exist counts as empty.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!Reports(folder).empty()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The driver's six arguments after its own path, in its order MODE FOLDER UPLOADER VFORM UID
// MCODE; upload false passes "-", so no uploader runs and the report stays in the folder.
std::vector<std::string> DriverArgs(const std::string& mode, const fs::path& folder, bool upload) {
    return {FH_CRASH_UPLOAD_DRIVER,
            mode,
            folder.string(),
            upload ? FH_CRASH_UPLOADER : "-",
            kVform,
            kUid,
            kMcode};
}

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's vfork clears the shadow of the stack from the thread's
// stack base to the stack pointer; in the handler, on its own stack, that
// range is wild, and the process ends by SIGSEGV once the uploader has
// started, whatever the signal was.
constexpr bool kEndSignalKept = false;
#else
// Lets the tests check the exact end signal only in builds without AddressSanitizer.
constexpr bool kEndSignalKept = true;
#endif

TEST(CrashUpload, ACrashEndsByItsSignalAndItsReportIsPostedEncodedOnce) {
    // Each mode is paired with the signal it must end by and the ExceptionCode text expected in
    // the report.
    const struct {
        const char* mode;
        int signal;
        const char* exceptionCode;
    } cases[] = {{"segv", SIGSEGV, "ExceptionCode:0x0000000b"},
                 {"abort", SIGABRT, "ExceptionCode:0x00000006"}};
    for (const auto& crash : cases) {
        SCOPED_TRACE(crash.mode);
        // A new crash folder and server for each case, so report and post counts start from zero.
        CrashFolder dir;
        ServiceTestServer server;
        server.On("POST", kEndpoint, ScriptedReply{200, "received", "text/plain"});
        const int status =
            WaitStatus(Spawn(DriverArgs(crash.mode, dir.path(), true), server.Base()));
        // The catcher must let the process die by a signal, not turn the crash into a normal exit.
        ASSERT_TRUE(WIFSIGNALED(status));
        if (kEndSignalKept) {
            EXPECT_EQ(WTERMSIG(status), crash.signal);
        }
        // Waiting for the child is not enough because the uploader runs on after it; the post may
        // come up to 60 s later.
        ASSERT_TRUE(server.WaitForRequests(kEndpoint, 1, 60s));
        // The folder emptying shows the uploader deleted the report after the 200 reply.
        EXPECT_TRUE(WaitUntilEmpty(dir.path(), 30s));
        const auto posts = server.RequestsTo(kEndpoint);
        // Exactly one post: the report is sent once, not once per handler entry or retry.
        ASSERT_EQ(posts.size(), 1u);
        const fhtest::ServiceRequest& post = posts[0];
        EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(post.Param("vform"), kVform);
        EXPECT_EQ(post.Param("uid"), kUid);
        EXPECT_EQ(post.Param("mcode"), kMcode);
        const std::string exception = post.Param("exception");
        EXPECT_NE(exception.find("signal=" + std::to_string(crash.signal)), std::string::npos);
        EXPECT_NE(exception.find(crash.exceptionCode), std::string::npos);
        EXPECT_NE(exception.find(",SysName:"), std::string::npos);
        EXPECT_NE(exception.find("backtrace:"), std::string::npos);
        // The exception field must end in three newlines; if it were shorter than three
        // characters, size() - 3 would wrap and substr would throw, failing the test.
        EXPECT_EQ(exception.substr(exception.size() - 3), "\n\n\n");
        // The body itself keeps every separator inside a value escaped.
        EXPECT_EQ(post.body.find("x=y"), std::string::npos);
        // rfind at position 0 checks that the body starts with the exception field.
        EXPECT_EQ(post.body.rfind("exception=", 0), 0u);
    }
}

TEST(CrashUpload, TwoThreadsCrashingTogetherMakeOneReport) {
    // Repeated five times, each time with a fresh folder, so that the two threads' simultaneous
    // faults get several chances to race for the handler.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CrashFolder dir;
        const int status =
            WaitStatus(Spawn(DriverArgs("threads", dir.path(), false), "http://127.0.0.1:1/"));
        ASSERT_TRUE(WIFSIGNALED(status));
        // Checked even under AddressSanitizer: the ASan note applies once the uploader has
        // started, and here none is started.
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        const auto reports = Reports(dir.path());
        // Two faults in one process must leave a single report, not one per thread.
        ASSERT_EQ(reports.size(), 1u);
        const std::string text = fhtest::ReadText(reports[0].string());
        // The driver calls SetClientInfo twice; the report holds the second uid and none of the
        // first call's "old" values, so the latest client info is what gets written.
        EXPECT_NE(text.find("uid=" + kUid + "\n"), std::string::npos);
        EXPECT_EQ(text.find("old"), std::string::npos);
        EXPECT_NE(text.find("backtrace:"), std::string::npos);
    }
}

// Writes a minimal report in the catcher's line format; only the uid line varies, so tests can
// tell which report a post came from.
void WriteReport(const fs::path& path, const std::string& uid) {
    std::ofstream(path)
        << "dravesk crash report\nsignal=11 SIGSEGV\ncode=1\naddress=0x0000000000000010\n"
           "pid=7\ntime=1\nsysname=Debian\nvform=v\nuid="
        << uid << "\nmcode=m\nbacktrace:\n";
}

// Reads the whole file as bytes for an exact before/after comparison; a missing file gives an
// empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a user keeps: bytes that are not a crash report, under any name.
std::string VideoBytes() {
    // The length 12 is given because the literal starts with NUL bytes; built from the literal
    // alone, the string would stop at the first NUL and be empty.
    std::string bytes = std::string(
        "\0\0\0\x20"
        "ftypisom",
        12);
    // 300000 filler bytes from (i * 7919) & 0xFF, e.g. i = 1 gives 7919 & 0xFF = 239, so the
    // content is not report text.
    for (int i = 0; i < 300000; ++i) {
        bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
    }
    return bytes;
}

TEST(CrashUpload, OnlyTheCatchersOwnReportsAreSentAndDeletedAnythingElseIsLeftAlone) {
    enum Where { kCrashFolder, kBelowIt, kElsewhere };
    // report picks report text or video bytes, where picks the folder, pending passes the folder
    // with --pending instead of the file, and sent is the expected outcome. In the table, only
    // report text named crash-*.txt directly in the crash folder is sent.
    const struct {
        const char* name;
        const char* file;
        bool report;
        Where where;
        bool pending;  // handed over as --pending with its folder
        bool sent;
    } cases[] = {
        {"a video given as the report", "holiday.mp4", false, kCrashFolder, false, false},
        {"a video named like a report", "crash-1-2.txt", false, kCrashFolder, false, false},
        {"a report under another name", "notes.txt", true, kCrashFolder, false, false},
        {"a report's twin outside the crash folder", "crash-7-1.txt", true, kElsewhere, false,
         false},
        {"a report's twin below the crash folder", "crash-7-1.txt", true, kBelowIt, false, false},
        {"a folder of report twins elsewhere", "crash-7-1.txt", true, kElsewhere, true, false},
        {"a real report", "crash-7-1.txt", true, kCrashFolder, false, true},
        {"the crash folder's reports", "crash-7-1.txt", true, kCrashFolder, true, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        CrashFolder crash;
        fhtest::TempDir elsewhere;
        // kBelowIt is the subfolder "saved" inside the crash folder, a different folder from the
        // crash folder itself.
        const fs::path folder = entry.where == kCrashFolder ? crash.path()
                                : entry.where == kBelowIt   ? crash.path() / "saved"
                                                            : elsewhere.path();
        fs::create_directories(folder);
        const fs::path file = folder / entry.file;
        if (entry.report) {
            WriteReport(file, "u");
        } else {
            std::ofstream(file, std::ios::binary) << VideoBytes();
        }
        // Captured before the run so a file that is not sent can be checked byte for byte
        // afterwards.
        const std::string before = ReadAll(file);
        ServiceTestServer server;
        server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
        const std::vector<std::string> arguments =
            entry.pending
                ? std::vector<std::string>{FH_CRASH_UPLOADER, "--pending", folder.string()}
                : std::vector<std::string>{FH_CRASH_UPLOADER, file.string()};
        // The uploader is run directly, with no crash, on either the single file or the folder.
        const int status = WaitStatus(Spawn(arguments, server.Base()));
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 0 when the report was sent, 1 when it was refused; the file is kept exactly
        // when nothing was sent.
        EXPECT_EQ(WEXITSTATUS(status), entry.sent ? 0 : 1);
        EXPECT_EQ(server.RequestsTo(kEndpoint).size(), entry.sent ? 1u : 0u);
        EXPECT_EQ(fs::exists(file), !entry.sent);
        if (!entry.sent) {
            EXPECT_EQ(ReadAll(file), before);
        }
    }
}

TEST(CrashUpload, ALinkInTheCrashFolderIsNeitherFollowedNorRemoved) {
    CrashFolder dir;
    fhtest::TempDir elsewhere;
    const fs::path folder = dir.path();
    // The target even looks like a report: the link alone must stop it.
    const fs::path target = elsewhere.path() / "crash-5-1.txt";
    WriteReport(target, "secret");
    // The link's own name matches the report pattern, so only its being a link can keep it from
    // being sent.
    fs::create_symlink(target, folder / "crash-8-1.txt");
    WriteReport(folder / "crash-9-1.txt", "real");
    ServiceTestServer server;
    server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
    const int status =
        WaitStatus(Spawn({FH_CRASH_UPLOADER, "--pending", folder.string()}, server.Base()));
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 1 although the real report went out: one refused entry makes the whole run report
    // failure.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto posts = server.RequestsTo(kEndpoint);
    ASSERT_EQ(posts.size(), 1u);
    // The single post holds "real", so the target's uid "secret" was never read through the link.
    EXPECT_EQ(posts[0].Param("uid"), "real");
    EXPECT_FALSE(fs::exists(folder / "crash-9-1.txt"));
    // is_symlink checks the link itself, and exists checks its target, so neither was removed.
    EXPECT_TRUE(fs::is_symlink(folder / "crash-8-1.txt"));
    EXPECT_TRUE(fs::exists(target));
}

// ~/.cache/dravesk -> ~/Documents: whatever the uploader is handed, the
// user's files there are neither sent nor deleted.
TEST(CrashUpload, ACrashFolderThatIsALinkIsRefusedWholeAndItsFilesKept) {
    fhtest::TempDir cache;
    fhtest::TempDir documents;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    const fs::path link = cache.path() / "dravesk";
    fs::create_symlink(documents.path(), link);
    const fs::path file = documents.path() / "crash-7-1.txt";
    WriteReport(file, "u");
    const std::string before = ReadAll(file);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the link's reports", {FH_CRASH_UPLOADER, "--pending", link.string()}},
        {"the target's reports", {FH_CRASH_UPLOADER, "--pending", documents.path().string()}},
        {"one file through the link", {FH_CRASH_UPLOADER, (link / file.filename()).string()}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ServiceTestServer server;
        server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
        const int status = WaitStatus(Spawn(entry.arguments, server.Base()));
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 1 in all three cases, with no post and the target file unchanged.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(server.RequestsTo(kEndpoint).empty());
        EXPECT_EQ(ReadAll(file), before);
    }
    ::unsetenv("XDG_CACHE_HOME");
}

// What the uploader reads, each replaced by something hostile: a file named
// as a report, the crash folder itself, the program folder's service.json.
// It ends in time, sends the real report beside it and leaves the rest as
// it is.
class HostileCrashFiles : public ::testing::TestWithParam<fhtest::HostileKind> {
protected:
    // The uploader's exit code, when it ended within the bound.
    std::optional<int> Upload(const std::vector<std::string>& arguments,
                              const std::string& serviceBase) {
        // The child is given the variable's name alone when no base is passed, and name=base
        // otherwise.
        fhtest::ChildProcess uploader(
            arguments,
            {.env = {serviceBase.empty() ? std::string(kServiceBaseVariable)
                                         : std::string(kServiceBaseVariable) + "=" + serviceBase}});
        // nullopt when the uploader could not start or did not exit within Scaled(60s), so a run
        // that hangs on a hostile file fails the comparison with the expected exit code.
        return uploader.Started() ? uploader.WaitExit(fhtest::Scaled(60s)) : std::nullopt;
    }
};

TEST_P(HostileCrashFiles, TheUploaderEndsInTimeAndLeavesThemAlone) {
    const fhtest::Hostile kind = GetParam().kind;
    {
        SCOPED_TRACE("a file named as a report, beside a real one");
        CrashFolder crash;
        const fs::path hostile = crash.path() / "crash-8-1.txt";
        // The hostile entry takes a report's name beside a real report, so it is reached both
        // through --pending and when named directly.
        ASSERT_TRUE(fhtest::MakeHostile(hostile, kind));
        WriteReport(crash.path() / "crash-9-1.txt", "real");
        ServiceTestServer server;
        server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
        // Exit code 1 from the run that sees both entries: the real report is sent and the hostile
        // one refused.
        EXPECT_EQ(Upload({FH_CRASH_UPLOADER, "--pending", crash.path().string()}, server.Base()),
                  1);
        // Named on its own, the hostile entry is refused with exit code 1 and causes no post.
        EXPECT_EQ(Upload({FH_CRASH_UPLOADER, hostile.string()}, server.Base()), 1);
        const auto posts = server.RequestsTo(kEndpoint);
        // One post across both runs: only the real report from the first run was sent.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].Param("uid"), "real");
        // symlink_status, unlike exists, also finds a hostile link or dangling entry, so this
        // checks that the entry itself was left in place.
        EXPECT_TRUE(fs::symlink_status(hostile).type() != fs::file_type::not_found);
    }
    {
        SCOPED_TRACE("the crash folder itself");
        fhtest::TempDir cache;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        const fs::path folder = cache.path() / "dravesk";
        ASSERT_TRUE(fhtest::MakeHostile(folder, kind));
        ServiceTestServer server;
        server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
        // An empty folder is the crash folder as it should be: nothing to send.
        EXPECT_EQ(Upload({FH_CRASH_UPLOADER, "--pending", folder.string()}, server.Base()),
                  kind == fhtest::Hostile::kFolder ? 0 : 1);
        EXPECT_TRUE(server.RequestsTo(kEndpoint).empty());
        ::unsetenv("XDG_CACHE_HOME");
    }
    {
        SCOPED_TRACE("the program folder's service.json");
        CrashFolder crash;
        WriteReport(crash.path() / "crash-9-1.txt", "real");
        fhtest::TempDir program;
        // A copy of the uploader in a fresh program folder, so the service.json beside it is the
        // hostile one.
        const fs::path uploader = program.path() / "FHCrashReport";
        fs::copy_file(FH_CRASH_UPLOADER, uploader);
        ASSERT_TRUE(fhtest::MakeHostile(program.path() / "service.json", kind));
        // No base is given, so the uploader depends on its service.json; a hostile one gives exit
        // code 2, distinct from the refusals above.
        EXPECT_EQ(Upload({uploader.string(), "--pending", crash.path().string()}, ""), 2);
        // The real report must survive a run that had no usable configuration.
        EXPECT_TRUE(fs::exists(crash.path() / "crash-9-1.txt"));
    }
}

// Each instance is named after its kind's name.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileCrashFiles, ::testing::ValuesIn(fhtest::kHostileKinds),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CrashUpload, TheReplyReachesTheTerminalOnlyAsAShortPrintableSummary) {
    CrashFolder dir;
    const fs::path report = dir.path() / "crash-7-1.txt";
    WriteReport(report, "u");
    ServiceTestServer server;
    const std::string hostile =
        "\x1b]0;owned\x07\x1b[2J\x1b[H\r\nreceived" + std::string(5000, 'z') + "\x9b";
    server.On("POST", kEndpoint, ScriptedReply{200, hostile, "text/plain"});
    const fs::path errors = dir.path() / "stderr.txt";
    const int status =
        WaitStatus(Spawn({FH_CRASH_UPLOADER, report.string()}, server.Base(), errors.string()));
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0: the 200 reply counts as sent, whatever its body holds.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string shown = ReadAll(errors);
    EXPECT_NE(shown.find("received"), std::string::npos);
    // The reply is over 5000 bytes, so staying under 400 shows it was cut short.
    EXPECT_LT(shown.size(), 400u);
    for (const char c : shown) {
        // char may be signed, so a byte above 0x7F reads as negative and fails the range check the
        // same way a control byte does.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
    }
}

TEST(CrashUpload, ASilentEndpointIsGivenUpWithinTheBoundAndTheReportKept) {
    CrashFolder dir;
    const fs::path report = dir.path() / "crash-7-1.txt";
    WriteReport(report, "u");
    ServiceTestServer server;
    // The last field holds the request unanswered, so the uploader only gets out through its own
    // time bound.
    server.On("POST", kEndpoint, ScriptedReply{200, "", "text/plain", 0ms, true});
    const auto begin = std::chrono::steady_clock::now();
    const int status = WaitStatus(Spawn({FH_CRASH_UPLOADER, report.string()}, server.Base()));
    // The child's whole run must end within 90 s of starting.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 90s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // A report whose send got no answer is kept for a later run.
    EXPECT_TRUE(fs::exists(report));
    // The held request is freed only after the checks, once the uploader has given up on it.
    server.ReleaseHeld();
}

TEST(CrashUpload, LeftOverReportsGoNewestFirstBoundedAndOldOnesAreDropped) {
    CrashFolder dir;
    const auto now = fs::file_time_type::clock::now();
    // Reports crash-100 to crash-106 are each i minutes older, so crash-100 is the newest and its
    // uid u0 matches its rank.
    for (int i = 0; i < 7; ++i) {
        const fs::path path = dir.path() / ("crash-" + std::to_string(100 + i) + "-1.txt");
        // A named number: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal + a temporary string.
        const std::string number = std::to_string(i);
        WriteReport(path, "u" + number);
        fs::last_write_time(path, now - std::chrono::minutes(i));
    }
    const fs::path old = dir.path() / "crash-1-1.txt";
    WriteReport(old, "old");
    // Forty days old: past any point at which it could still be sent, so it is deleted without a
    // post.
    fs::last_write_time(old, now - std::chrono::hours(24 * 40));
    // A file outside the report name pattern, which must not be touched.
    std::ofstream(dir.path() / "notes.txt") << "not a report";
    ServiceTestServer server;
    server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
    const int status =
        WaitStatus(Spawn({FH_CRASH_UPLOADER, "--pending", dir.path().string()}, server.Base()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto posts = server.RequestsTo(kEndpoint);
    // Seven recent reports but only five posts: the run sends at most five.
    ASSERT_EQ(posts.size(), 5u);
    for (size_t i = 0; i < posts.size(); ++i) {
        const std::string number = std::to_string(i);
        // Newest first: post i carries uid u<i>, i.e. crash-100 to crash-104 in that order.
        EXPECT_EQ(posts[i].Param("uid"), "u" + number);
    }
    EXPECT_FALSE(fs::exists(old));
    // The two oldest recent reports, crash-105 and crash-106, are left for a later run; crash-100
    // was sent and removed.
    EXPECT_TRUE(fs::exists(dir.path() / "crash-105-1.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "crash-106-1.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "crash-100-1.txt"));
    // notes.txt is neither a report nor deleted.
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));
}

}  // namespace

namespace {

TEST(CrashUploadStart, LeftOversGoToTheUploaderNotToTheObserver) {
    CrashFolder dir;
    WriteReport(dir.path() / "crash-9-1.txt", "left-over");
    ServiceTestServer server;
    server.On("POST", kEndpoint, ScriptedReply{200, "ok", "text/plain"});
    ::setenv("FH_SERVICE_BASE", server.Base().c_str(), 1);
    dravesk::IDumpCatchMgr* manager = getBLLDumpCatchMgrExportInterface()->GetDumpCatchMgr();
    ASSERT_TRUE(manager->SetReportFolder(dir.path().c_str()));
    {
        // Scoped, so the object is destroyed before the variable is unset and the uploader
        // cleared.
        CBLLDumpCatchUpload upload(manager, FH_CRASH_UPLOADER);
        EXPECT_TRUE(upload.Start());
        // The left-over report is not counted by this object; the following checks show it
        // reaching the server through the uploader instead.
        EXPECT_EQ(upload.ReportCount(), 0);
        ASSERT_TRUE(server.WaitForRequests(kEndpoint, 1, 60s));
        EXPECT_TRUE(WaitUntilEmpty(dir.path(), 30s));
        EXPECT_EQ(server.RequestsTo(kEndpoint)[0].Param("uid"), "left-over");
    }
    ::unsetenv("FH_SERVICE_BASE");
    // Sets the manager's uploader to none again, the value the driver uses for "-".
    manager->SetUploader("");

    // A path with no program behind it makes Start report failure.
    CBLLDumpCatchUpload missing(manager, dir.path().string() + "/no-such-uploader");
    EXPECT_FALSE(missing.Start());
}

}  // namespace
