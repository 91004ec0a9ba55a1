// FHCrashReport REPORT_FILE
// FHCrashReport --pending FOLDER
//
// Sends crash reports of the crash catcher to the crash endpoint
// ("<crash base>DoLoadLog.php", from the installed service configuration or
// FH_SERVICE_BASE) as a URL-encoded form, with bounded time-outs, and deletes
// each report once the endpoint accepted it (2xx); a report that could not
// be sent stays for the next start. Only the catcher's own reports in its
// own folder are sent or deleted (see report_file.h); any other file or
// folder is refused and left as it is. Standard error gets one line per
// report, with a short printable summary of the reply; this program shows
// no windows.
//
// With --pending it sends the reports of earlier runs found in the folder:
// the newest five at most; reports older than 30 days are deleted unsent.
// Exit code 0 when everything it tried was sent, 1 otherwise (a refused file
// included), 2 for bad arguments or no crash endpoint.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/net/curl_http.h"
#include "base/net/http_failure.h"
#include "extlibs/crash_catcher/report_folder.h"
#include "online/service_config.h"
#include "platform/utf.h"
#include "programs/crash_report/crash_form.h"
#include "programs/crash_report/report_file.h"

namespace {

namespace fs = std::filesystem;
using crashup::TerminalSafe;

constexpr int32_t kConnectTimeoutMs = 5000;
constexpr int32_t kTotalTimeoutMs = 20000;
constexpr size_t kMaxPending = 5;
constexpr time_t kMaxAgeSeconds = 30 * 24 * 60 * 60;

void Say(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "FHCrashReport: %s: %s\n", TerminalSafe(path).c_str(), what.c_str());
}

bool Send(const std::string& endpoint, const ServiceConfig& config, const std::string& path) {
    crashup::ReportFile report;
    if (const std::string refused =
            crashup::OpenReport(path, dravesk::DefaultReportFolder(), report);
        !refused.empty()) {
        Say(path, "refused, left untouched: " + refused);
        return false;
    }
    ShareCode::CCurlHttpPost post(endpoint, config.caFile, kConnectTimeoutMs, kTotalTimeoutMs,
                                  false);
    post.setPostData(crashup::FormBody(crashup::FormFields(report.text)));
    if (!post.request()) {
        Say(path, "not sent: " + TerminalSafe(ShareCode::HttpFailureText(post)));
        return false;
    }
    // The reply is the service's text: never raw to a terminal.
    const std::string reply(post.getResponseData(), post.getResponseSize());
    const bool deleted = crashup::DeleteReport(path, report);
    Say(path, std::string(deleted ? "sent and deleted" : "sent, not deleted") +
                  "; reply: " + TerminalSafe(reply, 80));
    return true;
}

bool SendPending(const std::string& endpoint, const ServiceConfig& config, const fs::path& folder) {
    const std::string crashFolder = dravesk::DefaultReportFolder();
    if (!crashup::IsCrashFolder(folder.string(), crashFolder)) {
        Say(folder.string(), "refused, left untouched: not the crash catcher's folder");
        return false;
    }
    std::vector<std::pair<time_t, std::string>> reports;
    std::error_code error;
    const time_t now = std::time(nullptr);
    bool allSent = true;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!crashup::IsReportName(it->path().filename().string())) {
            continue;
        }
        const std::string path = it->path().string();
        crashup::ReportFile report;
        if (const std::string refused = crashup::OpenReport(path, crashFolder, report);
            !refused.empty()) {
            Say(path, "refused, left untouched: " + refused);
            allSent = false;
            continue;
        }
        if (now - report.modified > kMaxAgeSeconds) {
            crashup::DeleteReport(path, report);
            continue;
        }
        reports.emplace_back(report.modified, path);
    }
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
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
