// FHCrashReport REPORT_FILE
// FHCrashReport --pending FOLDER
//
// Sends crash reports of the crash catcher to the crash endpoint
// ("<crash base>DoLoadLog.php", from the installed service configuration or
// FH_SERVICE_BASE) as a URL-encoded form, with bounded time-outs, and deletes
// each report once the endpoint accepted it (2xx); a report that could not
// be sent stays for the next start. The reply goes to standard error; this
// program shows no windows.
//
// With --pending it sends the reports of earlier runs found in the folder:
// the newest five at most; reports older than 30 days are deleted unsent.
// Exit code 0 when everything it tried was sent, 1 otherwise, 2 for bad
// arguments or no crash endpoint.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/net/curl_http.h"
#include "online/service_config.h"
#include "platform/utf.h"
#include "programs/crash_report/crash_form.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kConnectTimeoutMs = 5000;
constexpr int32_t kTotalTimeoutMs = 20000;
constexpr size_t kMaxPending = 5;
constexpr auto kMaxAge = std::chrono::hours(24 * 30);
constexpr uintmax_t kMaxReportBytes = 1 << 20;

bool Send(const std::string& endpoint, const ServiceConfig& config, const fs::path& report) {
    std::error_code error;
    if (fs::file_size(report, error) > kMaxReportBytes || error) {
        std::fprintf(stderr, "FHCrashReport: %s cannot be sent\n", report.c_str());
        return false;
    }
    std::ifstream file(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (!file && !file.eof()) {
        return false;
    }
    ShareCode::CCurlHttpPost post(endpoint, config.caFile, kConnectTimeoutMs, kTotalTimeoutMs,
                                  false);
    post.setPostData(crashup::FormBody(crashup::FormFields(text)));
    if (!post.request()) {
        std::fprintf(stderr, "FHCrashReport: %s\n",
                     platform::WideToUtf8(post.GetLastErr()).c_str());
        return false;
    }
    std::fprintf(stderr, "FHCrashReport: %.*s\n", static_cast<int>(post.getResponseSize()),
                 post.getResponseData());
    fs::remove(report, error);
    return true;
}

bool IsReportName(const std::string& name) {
    return name.rfind("crash-", 0) == 0 && name.size() > 10 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
}

bool SendPending(const std::string& endpoint, const ServiceConfig& config, const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> reports;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || !IsReportName(it->path().filename().string())) {
            continue;
        }
        const fs::file_time_type written = it->last_write_time(error);
        if (error) {
            continue;
        }
        if (now - written > kMaxAge) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
            continue;
        }
        reports.emplace_back(written, it->path());
    }
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    bool allSent = true;
    for (size_t i = 0; i < reports.size() && i < kMaxPending; ++i) {
        allSent = Send(endpoint, config, reports[i].second) && allSent;
    }
    return allSent;
}

}  // namespace

int main(int argc, char** argv) {
    const bool pending = argc == 3 && std::string(argv[1]) == "--pending";
    if (argc != 2 && !pending) {
        std::fputs("usage: FHCrashReport REPORT_FILE | FHCrashReport --pending FOLDER\n", stderr);
        return 2;
    }
    const char* base = std::getenv(kServiceBaseVariable);
    std::vector<std::string> problems;
    const ServiceConfig config =
        LoadServiceConfig(DefaultServiceConfigPath(), base != nullptr ? base : "", problems);
    if (config.crashBase.empty()) {
        std::fputs("FHCrashReport: no crash endpoint configured\n", stderr);
        return 2;
    }
    const std::string endpoint = config.crashBase + "DoLoadLog.php";
    const bool sent =
        pending ? SendPending(endpoint, config, argv[2]) : Send(endpoint, config, argv[1]);
    return sent ? 0 : 1;
}
