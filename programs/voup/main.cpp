// VoUp /appfile="…" /oversea="1" /ppid="…" /urlbasemain="…" /verinfo="…"
//
// The updater. Waits for the program (process /ppid, running /appfile) to
// end, asks the service at /urlbasemain for the newest version, verifies the
// manifest's signature with the product's update key from the installed
// service configuration, downloads and verifies the package, unpacks it
// beside the program folder and swaps the two folders. It starts the new
// program and keeps the old folder until that has come up; when it has not,
// the old folder goes back and is started. A program folder this user may
// not replace (a system install) is left alone. In every case after the
// program ended it starts the program again, having written what happened
// to the per-user data folder for the program's start-up tip.
//
// While it downloads and installs it shows a small window with Cancel where
// there is a display (progress_window.h). One updater at a time per
// installation: a second one says so and ends.
//
// Only a test build (FH_VOUP_TEST_SWITCHES) reads, from the environment:
// FH_VOUP_START_WINDOW_MS (how long a new version must stay up, 20000),
// FH_VOUP_LOW_SPEED_BYTES and FH_VOUP_LOW_SPEED_SECONDS (a slower transfer is
// given up; 1024 bytes/s for 30 s), FH_VOUP_DEADLINE_MS (the whole download).
//
// Exit codes: 0 updated, 2 nothing newer, 3 network, 4 verification failed,
// 5 the program did not end, 6 bad arguments, 7 a system install, 8 the new
// version did not come up and the old one is back, 9 not installed, 10
// another updater is at work, 11 the program's folder is missing, 12 not
// enough disk space, 13 cancelled or past the download's deadline.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "base/net/curl_http.h"
#include "base/net/http_failure.h"
#include "base/system/cmd_line.h"
#include "base/text/base64.h"
#include "base/text/url_text.h"
#include "online/service_config.h"
#include "online/update_result.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"
#include "programs/voup/package_archive.h"
#include "programs/voup/package_download.h"
#include "programs/voup/program_folder.h"
#include "programs/voup/program_start.h"
#include "programs/voup/progress_window.h"
#include "programs/voup/update_package.h"

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;

constexpr int kExitUpdated = 0;
constexpr int kExitNothingNewer = 2;
constexpr int kExitNetwork = 3;
constexpr int kExitVerification = 4;
constexpr int kExitParentStayed = 5;
constexpr int kExitBadArguments = 6;
constexpr int kExitSystemInstall = 7;
constexpr int kExitRolledBack = 8;
constexpr int kExitNotInstalled = 9;
constexpr int kExitBusy = 10;
constexpr int kExitNoProgramFolder = 11;
constexpr int kExitNoSpace = 12;
constexpr int kExitCancelled = 13;

constexpr int kParentWaitMs = 10 * 60 * 1000;
constexpr int32_t kConnectTimeoutMs = 10000;
constexpr int32_t kManifestTimeoutMs = 60000;
constexpr int kStartWindowMs = 20000;

constexpr char kUsage[] =
    "usage: VoUp /appfile=PATH /oversea=1 /ppid=PID /urlbasemain=URL /verinfo=TEXT";

struct Arguments {
    std::string appFile;
    pid_t parent = 0;
    std::string apiBase;
    std::string versionInfo;
    std::string versionCode;
};

void Say(const std::string& text) {
    std::fprintf(stderr, "VoUp: %s\n", text.c_str());
}

// The arguments, or which one is refused and why.
std::variant<Arguments, std::string> ParseArguments(int argc, char** argv) {
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i) {
        wide.push_back(Utf8ToWide(argv[i]));
    }
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : wide) {
        pointers.push_back(argument.c_str());
    }
    if (argc < 2) {
        return std::string("no arguments");
    }
    ShareCode::CCmdLineParse line(argc, pointers.data());
    if (!line.Parse()) {
        return std::string("the arguments are not /name=value pairs");
    }
    std::wstring appFile, ppid, apiBase, versionInfo;
    for (const auto& [name, value] :
         {std::pair{L"/appfile", &appFile}, std::pair{L"/ppid", &ppid},
          std::pair{L"/urlbasemain", &apiBase}, std::pair{L"/verinfo", &versionInfo}}) {
        if (!line.GetValue(name, *value)) {
            return WideToUtf8(name) + " is missing";
        }
    }
    Arguments arguments;
    arguments.appFile = WideToUtf8(appFile);
    arguments.apiBase = WideToUtf8(apiBase);
    arguments.versionInfo = WideToUtf8(versionInfo);
    arguments.versionCode = voup::VersionCodeOf(arguments.versionInfo);
    if (arguments.appFile.empty() || arguments.appFile.front() != '/') {
        return "/appfile \"" + arguments.appFile + "\" is not an absolute path";
    }
    const std::string pid = WideToUtf8(ppid);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || errno != 0 || *end != '\0' || value <= 1 || value > INT_MAX) {
        return "/ppid \"" + pid + "\" is not a process id";
    }
    arguments.parent = static_cast<pid_t>(value);
    if (!IsAcceptableServiceUrl(arguments.apiBase) || arguments.apiBase.back() != '/') {
        return "/urlbasemain \"" + arguments.apiBase +
               "\" is not an https address ending in \"/\" (http only for loopback)";
    }
    if (arguments.versionCode.empty()) {
        return "/verinfo \"" + arguments.versionInfo + "\" holds no version code";
    }
    return arguments;
}

enum class ParentState { Ended, NotTheProgram, StillRunning };

// Takes hold of the process at once (a pidfd cannot be fooled by a reused
// pid later), checks that it runs the program, and waits for its end.
ParentState WaitForParent(const Arguments& arguments) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, arguments.parent, 0));
    if (fd < 0) {
        return errno == ESRCH ? ParentState::Ended : ParentState::NotTheProgram;
    }
    platform::UniqueFd pidfd(fd);
    std::error_code error;
    const fs::path running =
        fs::read_symlink("/proc/" + std::to_string(arguments.parent) + "/exe", error);
    if (!error && running != fs::path(arguments.appFile)) {
        return ParentState::NotTheProgram;
    }
    pollfd watch{pidfd.Get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watch, 1, kParentWaitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 ? ParentState::Ended : ParentState::StillRunning;
    }
}

// The per-user data folder of the program ("FHVideoCompressor", as the
// program names it), made private when missing; empty without a home.
std::string DataFolder() {
    const std::string base = platform::XdgDataHome();
    if (base.empty()) {
        return {};
    }
    const fs::path product = fs::path(base) / "FHVideoCompressor";
    std::error_code error;
    if (fs::create_directories(product, error)) {
        fs::permissions(product, fs::perms::owner_all, error);
    }
    return fs::is_directory(product, error) ? product.string() : std::string();
}

// The program's folder as the file system has it (no link in the path), so
// that the new folder is made beside the real one and the swap moves it.
std::string AppFolderOf(const std::string& appFile) {
    const fs::path folder = fs::path(appFile).parent_path();
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    return error ? folder.string() : real.string();
}

std::string ProductIdOf(const std::string& versionInfo) {
    const std::string id = versionInfo.substr(0, versionInfo.find(' '));
    return id.empty() ? std::string("FHVideoCompressor") : id;
}

// The shipped updater has no knobs; a test build may shorten its waits.
long TestSwitch([[maybe_unused]] const char* name, long fallback) {
#ifdef FH_VOUP_TEST_SWITCHES
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value <= INT_MAX ? value : fallback;
#else
    return fallback;
#endif
}

// Held for the updater's whole run: a lock on the folder that holds the
// installation, so that a second updater for it sees the first.
class InstallationLock {
public:
    explicit InstallationLock(const std::string& appFolder)
        : m_fd(::open(fs::path(appFolder).parent_path().c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    // False only when another process holds it; a folder that cannot be
    // opened is left to the checks that follow.
    bool Take() { return !m_fd.Valid() || ::flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0; }

private:
    platform::UniqueFd m_fd;
};

// One run after the program has ended: every way out tells the program
// what happened and starts it again.
class Updater {
public:
    Updater(const Arguments& arguments, const ServiceConfig& config, std::string windowProgram)
        : m_arguments(arguments),
          m_config(config),
          m_dataFolder(DataFolder()),
          m_appFolder(AppFolderOf(arguments.appFile)),
          m_window(std::move(windowProgram), m_cancel) {}

    int Run();

private:
    int Finish(UpdateOutcome outcome, int exitCode, const std::string& text);
    std::optional<voup::UpdateManifest> FetchManifest(int& exitCode, std::string& text);
    int Download(const voup::UpdateManifest& manifest, const std::string& package);
    int Install(const voup::UpdateManifest& manifest, const std::string& package);

    const Arguments& m_arguments;
    const ServiceConfig& m_config;
    const std::string m_dataFolder;
    const std::string m_appFolder;
    std::string m_version;  // the offered one, once known
    std::atomic<bool> m_cancel{false};
    voup::ProgressWindow m_window;
};

int Updater::Finish(UpdateOutcome outcome, int exitCode, const std::string& text) {
    m_window.Close();
    Say(text);
    if (m_dataFolder.empty() || !WriteUpdateResult(m_dataFolder, {outcome, m_version})) {
        Say("what happened could not be written for the program");
    }
    if (voup::StartProgram(m_arguments.appFile) < 0) {
        Say("the program could not be started again");
    }
    return exitCode;
}

std::optional<voup::UpdateManifest> Updater::FetchManifest(int& exitCode, std::string& text) {
    const std::string manifestUrl =
        ShareCode::BuildUrl(m_arguments.apiBase + "api/v1/update/manifest",
                            {{"pid", ProductIdOf(m_arguments.versionInfo)},
                             {"ver", m_arguments.versionInfo},
                             {"os", "linux-amd64"}},
                            true);
    ShareCode::CCurlHttpQuery query(manifestUrl, m_config.caFile, kConnectTimeoutMs,
                                    kManifestTimeoutMs, false);
    exitCode = kExitNetwork;
    if (!query.request()) {
        text = "the manifest could not be fetched: " + ShareCode::HttpFailureText(query);
        return std::nullopt;
    }
    exitCode = kExitNothingNewer;
    if (query.getResponseCode() == 204) {
        text = "nothing newer";
        return std::nullopt;
    }
    exitCode = kExitVerification;
    std::optional<voup::UpdateManifest> manifest =
        voup::ParseManifest(std::string(query.getResponseData(), query.getResponseSize()));
    if (!manifest) {
        text = "the manifest is malformed";
        return std::nullopt;
    }
    ShareCode::CBase64Ex base64;
    const std::string publicKey =
        base64.Decode(m_config.updateKey.data(), m_config.updateKey.size());
    if (const std::string problem = voup::VerifyManifest(*manifest, publicKey); !problem.empty()) {
        text = "the manifest was refused: " + problem;
        return std::nullopt;
    }
    if (!IsAcceptableServiceUrl(manifest->url)) {
        text = "the package address is not https";
        return std::nullopt;
    }
    m_version = manifest->version;
    if (std::stoll(manifest->version) <= std::stoll(m_arguments.versionCode)) {
        exitCode = kExitNothingNewer;
        text = "version " + manifest->version + " is not newer than " + m_arguments.versionCode;
        return std::nullopt;
    }
    return manifest;
}

// The key is Base64 of 32 bytes; anything else verifies nothing.
bool HasUpdateKey(const ServiceConfig& config) {
    ShareCode::CBase64Ex base64;
    return base64.Decode(config.updateKey.data(), config.updateKey.size()).size() == 32;
}

int Updater::Run() {
    std::error_code error;
    if (!fs::is_directory(m_appFolder, error)) {
        return Finish(UpdateOutcome::NoProgramFolder, kExitNoProgramFolder,
                      m_appFolder + " is missing; nothing changed");
    }
    if (!voup::IsUserWritableFolder(m_appFolder)) {
        return Finish(UpdateOutcome::SystemInstall, kExitSystemInstall,
                      m_appFolder + " is not this user's to replace; nothing changed");
    }
    if (!HasUpdateKey(m_config)) {
        return Finish(UpdateOutcome::NoUpdateKey, kExitVerification,
                      "this installation's service.json names no update key: nothing can be "
                      "verified; nothing changed");
    }
    int exitCode = 0;
    std::string text;
    const std::optional<voup::UpdateManifest> manifest = FetchManifest(exitCode, text);
    if (!manifest) {
        const UpdateOutcome outcome = exitCode == kExitNothingNewer ? UpdateOutcome::NothingNewer
                                      : exitCode == kExitNetwork    ? UpdateOutcome::NotDownloaded
                                                                    : UpdateOutcome::Refused;
        return Finish(outcome, exitCode, text);
    }
    if (m_dataFolder.empty()) {
        return Finish(UpdateOutcome::NotDownloaded, kExitNetwork, "no data folder for the package");
    }
    const fs::path folder = fs::path(m_dataFolder) / "update";
    fs::create_directories(folder, error);
    const std::string name = voup::PackageFileName(manifest->url);
    // Private when it is our folder, where a package an earlier updater left
    // goes first. A link in its place is not followed: its target is not
    // ours to change, nor a file in it that happens to have the name.
    const platform::UniqueFd own(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (own.Valid()) {
        ::fchmod(own.Get(), 0700);
        if (!name.empty()) ::unlinkat(own.Get(), name.c_str(), 0);
    }
    const std::string package = (folder / name).string();
    m_window.Open(manifest->version, manifest->size);
    if (const int failed = Download(*manifest, package); failed >= 0) return failed;
    m_window.Installing();
    if (const std::string problem = voup::VerifyPackage(package, *manifest); !problem.empty()) {
        fs::remove(package, error);
        return Finish(UpdateOutcome::Refused, kExitVerification,
                      "the package was refused: " + problem);
    }
    const int result = Install(*manifest, package);
    fs::remove(package, error);
    return result;
}

// -1 once the package is in place; otherwise the exit code, all said.
int Updater::Download(const voup::UpdateManifest& manifest, const std::string& package) {
    voup::DownloadLimits limits;
    limits.lowSpeedBytes = TestSwitch("FH_VOUP_LOW_SPEED_BYTES", limits.lowSpeedBytes);
    limits.lowSpeedSeconds = TestSwitch("FH_VOUP_LOW_SPEED_SECONDS", limits.lowSpeedSeconds);
    limits.connectTimeoutMs = kConnectTimeoutMs;
    limits.deadlineMs = TestSwitch("FH_VOUP_DEADLINE_MS", voup::DownloadDeadlineMs(manifest.size));
    using Kind = voup::DownloadOutcome::Kind;
    const voup::DownloadOutcome outcome =
        voup::DownloadPackage(manifest.url, package, manifest.size, m_config.caFile, limits,
                              &m_cancel, [this](uint64_t done) { m_window.Done(done); });
    switch (outcome.kind) {
        case Kind::Downloaded:
            return -1;
        case Kind::Cancelled:
            return Finish(UpdateOutcome::Cancelled, kExitCancelled,
                          "the download was cancelled; nothing changed");
        case Kind::TimedOut:
            return Finish(UpdateOutcome::TimedOut, kExitCancelled,
                          "the download took too long (" + outcome.why + "); nothing changed");
        case Kind::NoSpace:
            return Finish(UpdateOutcome::NoSpace, kExitNoSpace,
                          "no room for the package: " + outcome.why);
        case Kind::Failed:
            break;
    }
    return Finish(UpdateOutcome::NotDownloaded, kExitNetwork,
                  "the package could not be downloaded: " + outcome.why);
}

int Updater::Install(const voup::UpdateManifest& manifest, const std::string& package) {
    const fs::path appFile(m_arguments.appFile);
    const std::string& appFolder = m_appFolder;
    // A copy of the program each, from an updater that was killed.
    if (const int leftovers = voup::RemoveLeftoversBeside(appFolder); leftovers > 0) {
        Say("removed " + std::to_string(leftovers) + " folder(s) left by an earlier update");
    }
    const std::string unpacked = voup::FreeNameBeside(appFolder, "new");
    using Kind = voup::UnpackOutcome::Kind;
    switch (const voup::UnpackOutcome outcome =
                voup::UnpackPackage(package, unpacked, {}, &m_cancel);
            outcome.kind) {
        case Kind::Unpacked:
            break;
        case Kind::Refused:
            return Finish(UpdateOutcome::Refused, kExitVerification,
                          "the package was refused: " + outcome.why);
        case Kind::NoSpace:
            return Finish(UpdateOutcome::NoSpace, kExitNoSpace,
                          "no room for the new version: " + outcome.why + "; nothing changed");
        case Kind::Cancelled:
            return Finish(UpdateOutcome::Cancelled, kExitCancelled,
                          "the install was cancelled; nothing changed");
        case Kind::Failed:
            return Finish(
                UpdateOutcome::NotInstalled, kExitNotInstalled,
                "the package could not be unpacked: " + outcome.why + "; nothing changed");
    }
    // Past this point the swap is not stopped half-way.
    m_window.Close();
    // A package without the program would leave nothing to start.
    if (::access((fs::path(unpacked) / appFile.filename()).c_str(), X_OK) != 0) {
        voup::RemoveFolder(unpacked);
        return Finish(UpdateOutcome::Refused, kExitVerification,
                      "the package holds no " + appFile.filename().string());
    }
    if (!voup::SwapFolders(appFolder, unpacked)) {
        voup::RemoveFolder(unpacked);
        return Finish(UpdateOutcome::NotInstalled, kExitNotInstalled,
                      "the program folder could not be replaced; nothing changed");
    }
    // `unpacked` now holds the old version, kept until the new one is up.
    const std::string& previous = unpacked;
    Say("version " + manifest.version + " installed; starting it");
    if (m_dataFolder.empty() ||
        !WriteUpdateResult(m_dataFolder, {UpdateOutcome::Updated, m_version})) {
        Say("what happened could not be written for the program");
    }
    const pid_t started = voup::StartProgram(m_arguments.appFile);
    const int window = static_cast<int>(TestSwitch("FH_VOUP_START_WINDOW_MS", kStartWindowMs));
    if (started > 0 && voup::WatchStart(started, window) == voup::StartFate::CameUp) {
        voup::RemoveFolder(previous);
        Say("version " + manifest.version + " is running");
        return kExitUpdated;
    }
    if (!voup::SwapFolders(appFolder, previous)) {
        Say("the previous version could not be put back; it is in " + previous);
        return kExitNotInstalled;
    }
    voup::RemoveFolder(previous);
    return Finish(UpdateOutcome::RolledBack, kExitRolledBack,
                  "version " + manifest.version + " did not come up; the previous version is back");
}

}  // namespace

int main(int argc, char** argv) {
    const std::variant<Arguments, std::string> parsed = ParseArguments(argc, argv);
    if (const std::string* problem = std::get_if<std::string>(&parsed)) {
        Say(*problem);
        Say(kUsage);
        return kExitBadArguments;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    std::vector<std::string> problems;
    const ServiceConfig config = LoadServiceConfig(DefaultServiceConfigPath(), "", problems);

    InstallationLock lock(AppFolderOf(arguments.appFile));
    if (!lock.Take()) {
        Say("another updater is at work on this installation; this one ends");
        return kExitBusy;
    }
    switch (WaitForParent(arguments)) {
        case ParentState::Ended:
            break;
        case ParentState::NotTheProgram:
            Say("/ppid " + std::to_string(arguments.parent) + " is not " + arguments.appFile);
            return kExitBadArguments;
        case ParentState::StillRunning:
            Say("the program did not end; nothing changed");
            return kExitParentStayed;
    }
    // The program's folder may be swapped away under a current folder there.
    if (::chdir("/") != 0) {
        Say("cannot leave the current folder");
    }
    // The window is a program of its own beside this one.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return Updater(arguments, config,
                   error ? std::string() : (self.parent_path() / "VoUpWindow").string())
        .Run();
}
