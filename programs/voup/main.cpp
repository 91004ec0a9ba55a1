// VoUp /appfile="…" /oversea="1" /ppid="…" /urlbasemain="…" /verinfo="…"
//
// The updater. Waits for the program (process /ppid, running /appfile) to
// end, asks the service at /urlbasemain for the newest package, downloads it
// (resuming a partial download), verifies size, SHA-256 and the Ed25519
// signature with the product's update key from the installed service
// configuration, and stages the verified package in the per-user data folder
// ("update/"). It installs nothing itself: it says where the package is.
//
// Exit codes: 0 staged, 2 nothing newer, 3 network, 4 verification failed,
// 5 the program did not end, 6 bad arguments.

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/net/curl_http.h"
#include "base/net/curl_http_file.h"
#include "base/system/cmd_line.h"
#include "base/text/base64.h"
#include "base/text/url_text.h"
#include "online/service_config.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "programs/voup/update_package.h"

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;

constexpr int kExitStaged = 0;
constexpr int kExitNothingNewer = 2;
constexpr int kExitNetwork = 3;
constexpr int kExitVerification = 4;
constexpr int kExitParentStayed = 5;
constexpr int kExitBadArguments = 6;

constexpr int kParentWaitMs = 10 * 60 * 1000;
constexpr int32_t kConnectTimeoutMs = 10000;
constexpr int32_t kManifestTimeoutMs = 60000;
constexpr int32_t kPayloadTimeoutMs = 30 * 60 * 1000;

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

std::optional<Arguments> ParseArguments(int argc, char** argv) {
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i) {
        wide.push_back(Utf8ToWide(argv[i]));
    }
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : wide) {
        pointers.push_back(argument.c_str());
    }
    ShareCode::CCmdLineParse line(argc, pointers.data());
    if (!line.Parse()) {
        return std::nullopt;
    }
    std::wstring appFile, ppid, apiBase, versionInfo;
    if (!line.GetValue(L"/appfile", appFile) || !line.GetValue(L"/ppid", ppid) ||
        !line.GetValue(L"/urlbasemain", apiBase) || !line.GetValue(L"/verinfo", versionInfo)) {
        return std::nullopt;
    }
    Arguments arguments;
    arguments.appFile = WideToUtf8(appFile);
    arguments.apiBase = WideToUtf8(apiBase);
    arguments.versionInfo = WideToUtf8(versionInfo);
    arguments.versionCode = voup::VersionCodeOf(arguments.versionInfo);
    const std::string pid = WideToUtf8(ppid);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || errno != 0 || *end != '\0' || value <= 1 || value > INT_MAX) {
        return std::nullopt;
    }
    arguments.parent = static_cast<pid_t>(value);
    if (arguments.appFile.empty() || arguments.appFile.front() != '/' ||
        arguments.versionCode.empty() || !IsAcceptableServiceUrl(arguments.apiBase) ||
        arguments.apiBase.back() != '/') {
        return std::nullopt;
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

std::string UpdateFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else if (home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".local/share";
    } else {
        return {};
    }
    const fs::path product = base / "FHVideoCompressor";
    const fs::path folder = product / "update";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::permissions(product, fs::perms::owner_all, error);
    fs::permissions(folder, fs::perms::owner_all, error);
    return fs::is_directory(folder, error) ? folder.string() : std::string();
}

std::string ProductIdOf(const std::string& versionInfo) {
    const std::string id = versionInfo.substr(0, versionInfo.find(' '));
    return id.empty() ? std::string("FHVideoCompressor") : id;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        Say("usage: VoUp /appfile=PATH /oversea=1 /ppid=PID /urlbasemain=URL /verinfo=TEXT");
        return kExitBadArguments;
    }
    std::vector<std::string> problems;
    const ServiceConfig config = LoadServiceConfig(DefaultServiceConfigPath(), "", problems);
    ShareCode::CBase64Ex base64;
    const std::string publicKey = base64.Decode(config.updateKey.data(), config.updateKey.size());

    switch (WaitForParent(*arguments)) {
        case ParentState::Ended:
            break;
        case ParentState::NotTheProgram:
            Say("process " + std::to_string(arguments->parent) + " is not " + arguments->appFile);
            return kExitBadArguments;
        case ParentState::StillRunning:
            Say("the program did not end; nothing changed");
            return kExitParentStayed;
    }

    const std::string manifestUrl =
        ShareCode::BuildUrl(arguments->apiBase + "api/v1/update/manifest",
                            {{"pid", ProductIdOf(arguments->versionInfo)},
                             {"ver", arguments->versionInfo},
                             {"os", "linux-amd64"}},
                            true);
    ShareCode::CCurlHttpQuery query(manifestUrl, config.caFile, kConnectTimeoutMs,
                                    kManifestTimeoutMs, false);
    if (!query.request()) {
        Say("the manifest could not be fetched: " + WideToUtf8(query.GetLastErr()));
        return kExitNetwork;
    }
    if (query.getResponseCode() == 204) {
        Say("nothing newer");
        return kExitNothingNewer;
    }
    const std::optional<voup::UpdateManifest> manifest =
        voup::ParseManifest(std::string(query.getResponseData(), query.getResponseSize()));
    if (!manifest) {
        Say("the manifest is malformed");
        return kExitVerification;
    }
    if (std::stoll(manifest->version) <= std::stoll(arguments->versionCode)) {
        Say("nothing newer");
        return kExitNothingNewer;
    }
    if (!IsAcceptableServiceUrl(manifest->url)) {
        Say("the package address is not https");
        return kExitVerification;
    }
    if (publicKey.size() != 32) {
        Say("no update key is configured: nothing can be verified");
        return kExitVerification;
    }
    const std::string folder = UpdateFolder();
    if (folder.empty()) {
        Say("no data folder for the package");
        return kExitNetwork;
    }
    const std::string download = folder + "/" + "package-" + manifest->version + ".download";
    {
        ShareCode::CCurlHttpFile file(Utf8ToWide(download), manifest->url, config.caFile,
                                      kConnectTimeoutMs, kPayloadTimeoutMs, false);
        file.setResume(true);
        if (!file.request()) {
            Say("the package could not be downloaded: " + WideToUtf8(file.GetLastErr()));
            return kExitNetwork;
        }
    }
    const std::string problem = voup::VerifyPackage(download, *manifest, publicKey);
    std::error_code error;
    if (!problem.empty()) {
        fs::remove(download, error);
        Say("the package was refused: " + problem);
        return kExitVerification;
    }
    const std::string staged = folder + "/" + voup::StagedName(manifest->url, manifest->version);
    fs::rename(download, staged, error);
    if (error) {
        fs::remove(download, error);
        Say("the package could not be staged");
        return kExitNetwork;
    }
    std::printf("The update to version %s is ready: %s\n", manifest->version.c_str(),
                staged.c_str());
    return kExitStaged;
}
