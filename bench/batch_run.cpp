// Drives the application core headlessly, the way the main window does: adds
// files (folders walked as the window walks them) as analysed rows by the
// window's intake, starts them all as its start button does with the chosen
// settings, waits for the batch and prints one line per row and a summary. Exit code 0 when every
// input became a row and every row succeeded. SIGINT, SIGTERM and SIGHUP stop the batch as the stop
// button does, and so does the report's reader going (a closed pipe); a stop during the walk or the
// analysis starts nothing. With FH_SERVICE_BASE set, the online services start as in the program:
// the configuration is fetched and every finished job sends its usage event when the service's log
// switch is on.

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/batch/headless_batch.h"
#include "app/formats/output_formats.h"
#include "app/intake/file_intake.h"
#include "app/intake/folder_walk.h"
#include "app/intake/intake_texts.h"
#include "app/intake/intake_worker.h"
#include "app/jobs/batch_result.h"
#include "app/jobs/engine_log.h"
#include "app/jobs/row_report.h"
#include "app/output/app_folders.h"
#include "app/output/output_walk_rule.h"
#include "app/output/pending_output.h"
#include "app/output/unique_file.h"
#include "app/rows/item_file_list.h"
#include "app/rows/row_estimate.h"
#include "app/settings/out_param_manager.h"
#include "base/files/path_helpers.h"
#include "mainui/uidefs/program_translation.h"
#include "online/service_config.h"
#include "online/usage_event.h"
#include "online/user_mgr.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;

struct Options {
    int32_t session = kSessionVideo;
    int level = -1;
    int cmode = -1;
    int hw = -1;
    int keepFormat = -1;
    int pixscale = -1;
    int jobs = -1;
    std::string out;
    bool nextToSource = false;
    int subdir = -1;
    long stopAfterMs = -1;
    bool reportJobs = false;
    bool analyseOnly = false;
    std::vector<std::string> inputs;
};

void Usage(std::FILE* stream) {
    std::fputs(
        "usage: batch_run [--session video|gif] [--level N] [--cmode 0|1|2] [--hw 0|1]\n"
        "                 [--keep-format 0|1] [--pixscale N] [--jobs N]\n"
        "                 [--out DIR | --next-to-source] [--subdir 0|1] [--stop-after-ms MS]\n"
        "                 [--report-jobs] [--analyse-only] [--] FILE_OR_FOLDER...\n"
        "--analyse-only: adds the files as analysed rows and prints\n"
        "  analysed=N skipped=K left=L seconds=S rss_kb=R (no jobs run; L: files\n"
        "  a stop left unanalysed).\n"
        "Prints one line per row and a summary; in names, a backslash, a line end\n"
        "and a tab are written as \\\\, \\n and \\t. Exit code 0 when every input\n"
        "became a row and every row succeeded, 1 otherwise (a run stopped by a\n"
        "signal or by the report's reader going among them), 2 for bad options.\n",
        stream);
}

bool ParseInt(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

enum class Parsed { Run, Help, Bad };

Parsed ParseOptions(int argc, char** argv, Options& options) {
    struct Number {
        int* target;
        int low;  // the program's own limits
        int high;
    };
    // The level's lower limit depends on the session, checked at the end.
    const std::map<std::string, Number> numbers = {
        {"--level", {&options.level, 0, 100}},
        {"--cmode", {&options.cmode, 0, 2}},
        {"--hw", {&options.hw, 0, 1}},
        {"--keep-format", {&options.keepFormat, 0, 1}},
        {"--pixscale", {&options.pixscale, 10, 100}},
        {"--jobs", {&options.jobs, 1, 3}},
        {"--subdir", {&options.subdir, 0, 1}},
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (optionsEnded) {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            return Parsed::Help;
        } else if (const auto number = numbers.find(arg); number != numbers.end()) {
            if (!hasValue || !ParseInt(argv[++i], value)) {
                std::fprintf(stderr, "batch_run: %s needs a number\n", arg.c_str());
                return Parsed::Bad;
            }
            const Number& limits = number->second;
            if (value < limits.low || value > limits.high) {
                std::fprintf(stderr, "batch_run: %s must be %d..%d\n", arg.c_str(), limits.low,
                             limits.high);
                return Parsed::Bad;
            }
            *limits.target = static_cast<int>(value);
        } else if (arg == "--session" && hasValue) {
            const std::string session = argv[++i];
            if (session != "video" && session != "gif") {
                std::fprintf(stderr, "batch_run: unknown session %s\n", session.c_str());
                return Parsed::Bad;
            }
            options.session = session == "gif" ? kSessionGif : kSessionVideo;
        } else if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (arg == "--next-to-source") {
            options.nextToSource = true;
        } else if (arg == "--report-jobs") {
            options.reportJobs = true;
        } else if (arg == "--analyse-only") {
            options.analyseOnly = true;
        } else if (arg == "--stop-after-ms" && hasValue) {
            if (!ParseInt(argv[++i], options.stopAfterMs) || options.stopAfterMs < 0) {
                std::fputs("batch_run: --stop-after-ms needs a number\n", stderr);
                return Parsed::Bad;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "batch_run: unknown option %s\n", arg.c_str());
            return Parsed::Bad;
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.inputs.empty() || (!options.out.empty() && options.nextToSource)) {
        return Parsed::Bad;
    }
    // Level 0 is the GIF session's "keep the colours"; a video level starts at 10.
    if (options.level >= 0 && options.level < 10 &&
        !(options.session == kSessionGif && options.level == 0)) {
        std::fputs("batch_run: --level must be 10..100 (or 0 for gif)\n", stderr);
        return Parsed::Bad;
    }
    return Parsed::Run;
}

// The settings the main window would hold: the stored ones exactly as the
// program reads them at its start (the file made when missing, loaded and
// validated, the output folder checked), then the options.
OutParamManager MakeSettings(const Options& options) {
    OutParamManager settings(GetConfigIniPath());
    settings.Load();
    settings.output = OutParamManager::CheckedOutputDir(settings.output);
    settings.sessiontype = options.session;
    CompressParam& session = settings.sessions[options.session];
    if (options.level >= 0) {
        session.compresslevel = options.level;
    }
    if (options.cmode >= 0) {
        session.cmode = options.cmode;
    }
    if (options.pixscale >= 0) {
        session.pixscale = options.pixscale;
    }
    if (options.keepFormat >= 0 && options.session == kSessionVideo) {
        session.format = options.keepFormat != 0 ? L"" : std::wstring(DefaultOutputFormat().name);
    }
    if (options.hw >= 0) {
        settings.hwconfig = options.hw != 0;
    }
    if (options.jobs > 0) {
        settings.missionnum = std::min(options.jobs, 3);
    }
    if (options.subdir >= 0) {
        settings.createdir = options.subdir != 0;
    }
    settings.needsourcedir = options.nextToSource;
    if (!options.out.empty()) {
        settings.output = Utf8ToWide(fs::absolute(options.out).lexically_normal().string());
    }
    return settings;
}

// The files of the inputs, each walked as the window walks a dropped path.
// A folder that cannot be read is skipped as the window reports it; a walk
// past the window's question tells how many files it found and goes on. A
// stop ends the walk where it is.
std::vector<std::wstring> CollectFiles(const Options& options, const OutputWalkRule& rule,
                                       std::stop_token stop, int& skipped) {
    FolderWalk walk(rule, {}, std::move(stop));
    for (const std::string& input : options.inputs) {
        const fs::path path = fs::absolute(input).lexically_normal();
        walk.Add(Utf8ToWide(path.string()));
    }
    for (const RefusedFolder& folder : walk.Refused()) {
        std::fprintf(stderr, "skipped (%s): %s\n", EscapeReportText(folder.Reason()).c_str(),
                     EscapeReportText(folder.path).c_str());
        ++skipped;
    }
    if (walk.FoundInFolders() > kWalkQuestionFiles) {
        std::fprintf(stderr, "batch_run: %zu files found in the folders (more than %zu)\n",
                     walk.FoundInFolders(), kWalkQuestionFiles);
    }
    return std::move(walk.Files());
}

// Why a path did not become a row, on standard error. True when it counts
// against the exit code (a duplicate does not).
bool ReportTurnedAway(const std::wstring& path, const IntakeOutcome& outcome) {
    const std::string shown = EscapeReportText(path);
    if (outcome.verdict == IntakeVerdict::Usable) return false;
    const std::string reason = EscapeReportText(TurnedAwayReason(outcome));
    std::fprintf(stderr, "skipped (%s): %s\n", reason.c_str(), shown.c_str());
    return outcome.verdict != IntakeVerdict::Duplicate;
}

// A file of the program's folder: next to this tool when installed there,
// else in the build tree's bin/.
std::string ProgramFile(const std::string& name) {
    std::wstring folder;
    if (!ShareCode::GetExeDir(folder)) {
        return name;
    }
    const fs::path here = fs::path(WideToUtf8(folder)) / name;
    std::error_code error;
    return fs::exists(here, error) ? here.string()
                                   : (fs::path(WideToUtf8(folder)) / ".." / "bin" / name).string();
}

// Starts the online services when FH_SERVICE_BASE names a server; false
// (offline) otherwise or when they cannot start.
bool StartOnlineServices() {
    const char* base = std::getenv(kServiceBaseVariable);
    if (base == nullptr || base[0] == '\0') {
        return false;
    }
    std::vector<std::string> problems;
    const ServiceConfig config = LoadServiceConfig(ProgramFile(kServiceConfigFile), base, problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "batch_run: %s\n", problem.c_str());
    }
    if (config.apiBase.empty()) {
        return false;
    }
    CBLLUserMgr::SetLibraryPath(ProgramFile("liborvan.so"));
    bool loaded = true;
    CBLLUserMgr::SetLoadFailureHandler([&loaded](const std::string& error) {
        std::fprintf(stderr, "batch_run: online services off: %s\n", error.c_str());
        loaded = false;
    });
    CBLLUserMgr* service = CBLLUserMgr::Instance();
    if (!loaded) {
        CBLLUserMgr::ReleaseInstance();
        return false;
    }
    orvan::ServiceOptions options;
    options.caFile = config.caFile;
    options.supportPage = config.supportPage;
    service->SetServiceOptions(options);
    const ProductStrings strings = MakeProductStrings(config, GetConfigIniPath());
    service->Init(strings);
    service->Start(static_cast<orvan::IMessageSink*>(nullptr), strings);
    service->SyncUserAtStartup(true);
    return true;
}

// The resident size of this process in KiB; -1 when it cannot be read.
long ResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kb;
}

// Seconds since the jobs were started, the resident size of this process and
// the allocator's view of its heap: "in use" is what the program holds, "free"
// what the allocator keeps.
void ReportJobs(const char* when, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(stderr, "%s seconds=%.3f rss_kb=%ld heap_in_use_kb=%zu heap_free_kb=%zu\n", when,
                 elapsed.count(), ResidentKb(), (heap.uordblks + heap.hblkhd) / 1024,
                 heap.fordblks / 1024);
}

// Counts the ended jobs for --report-jobs and sends their usage events
// when the online services run. Called on pool workers. Ends after a stop
// are not measured: the heap's figures cost a walk of the whole heap, once
// for every row a stop cancels in the queue.
class JobReports {
public:
    JobReports(int32_t session, bool reportJobs, std::stop_token stop)
        : session_(session), reportJobs_(reportJobs), stop_(std::move(stop)) {}
    // Set before the first job starts.
    void SetOnline(bool online) { online_ = online; }
    void Started() {
        start_ = std::chrono::steady_clock::now();
        if (reportJobs_) {
            ReportJobs("batch_started", start_);
        }
    }
    std::chrono::steady_clock::time_point StartTime() const { return start_; }
    // Only queues: the service's logger sends on its own thread.
    void JobEnded(const BatchResult& record) {
        const int ended = ++ended_;
        if (reportJobs_ && !stop_.stop_requested()) {
            const std::string when = "jobs_ended=" + std::to_string(ended);
            ReportJobs(when.c_str(), start_);
        }
        if (online_) {
            ::ReportJobResult(record, session_);
        }
    }

private:
    bool online_ = false;
    const int32_t session_;
    const bool reportJobs_;
    const std::stop_token stop_;
    std::atomic<int> ended_{0};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closed) into a stop
// request on a thread of its own, from the start to the end of the run: a
// later signal changes nothing, no other signal ends the watch, and one
// ignored at start (nohup, a script's background job) stays ignored. Made
// before any other thread, so that every thread inherits the blocked
// signals. The reader of the report going (`batch_run ... | head -1`)
// stops the run too: SIGPIPE is ignored, so a write into the closed pipe
// fails (EPIPE) instead of ending the process with its jobs' work files
// left, and the watch sees the pipe close.
class SignalWatcher {
public:
    explicit SignalWatcher(std::stop_source& stop) {
        std::signal(SIGPIPE, SIG_IGN);
        // Looked at before any descriptor of ours could take a closed one's number.
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            report_fds_.push_back(fcntl(fd, F_GETFD) >= 0 ? fd : -1);
        }
        sigemptyset(&signals_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            // A blocked signal would reach the watch even when ignored.
            struct sigaction action {};
            if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                sigaddset(&signals_, signal);
            }
        }
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        signals_fd_ = platform::UniqueFd(signalfd(-1, &signals_, SFD_CLOEXEC));
        end_fd_ = platform::UniqueFd(eventfd(0, EFD_CLOEXEC));
        if (!signals_fd_.Valid() || !end_fd_.Valid()) {
            std::perror("batch_run: signals cannot be watched");
            return;
        }
        thread_ = std::thread([this, &stop] { Watch(stop); });
    }
    ~SignalWatcher() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(end_fd_.Get(), &one, sizeof one);
            thread_.join();
        }
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // The first stop signal; 0 while none came.
    int First() const { return first_.load(); }
    // Whether a stop signal came or the report's reader went.
    bool Stopped() const { return First() != 0 || report_lost_.load(); }

private:
    void Watch(std::stop_source& stop) {
        // Standard output and error are watched for nothing but their end:
        // a pipe without a reader, a socket or terminal hung up.
        std::vector<pollfd> fds = {{signals_fd_.Get(), POLLIN, 0}, {end_fd_.Get(), POLLIN, 0}};
        for (const int fd : report_fds_) fds.push_back({fd, 0, 0});
        while (true) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) return;
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                // Told once: poll would tell it again at once, for ever.
                fds[i].fd = -1;
                if ((fds[i].revents & (POLLERR | POLLHUP)) != 0) {
                    report_lost_ = true;
                    stop.request_stop();
                }
            }
            if ((fds[0].revents & POLLIN) == 0) continue;
            signalfd_siginfo info{};
            if (read(signals_fd_.Get(), &info, sizeof info) != sizeof info) continue;
            int none = 0;
            first_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
            stop.request_stop();
        }
    }

    sigset_t signals_{};
    std::vector<int> report_fds_;  // -1 for one closed at start
    platform::UniqueFd signals_fd_;
    platform::UniqueFd end_fd_;
    std::atomic<int> first_{0};
    std::atomic<bool> report_lost_{false};
    std::thread thread_;
};

// Whether every line of the report reached its reader; what standard
// output still holds is written first.
bool ReportWritten() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::ferror(stderr) == 0;
}

// The batch's questions before a start have nobody to answer them: they are
// printed and answered with the second button (the tip's "no").
int PrintQuestion(const BatchQuestion& question) {
    std::string text = EscapeReportText(question.title) + ":";
    for (const std::wstring& line : question.lines) text.append(" ").append(EscapeReportText(line));
    std::fprintf(stderr, "batch_run: %s\n", text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (ParseOptions(argc, argv, options)) {
        case Parsed::Help:
            Usage(stdout);
            return 0;
        case Parsed::Bad:
            Usage(stderr);
            return 2;
        case Parsed::Run:
            break;
    }
    // One stop for the walk, the analysis and the batch alike.
    std::stop_source stop;
    const SignalWatcher watcher(stop);
    // The engine's own chatter and the program's debug lines (gifsicle's
    // messages among them) are not this tool's output: they go to the log.
    RouteEngineLog();
    RouteDebugLines();
    // Texts come out in English, as in the program.
    const ProgramTranslation translation(&FhResources());
    EnsureAppDataDir();
    const OutParamManager settings = MakeSettings(options);
    const CompressParam& session = settings.sessions.at(settings.sessiontype);
    const JobSettings batch = MakeJobSettings(settings, session);
    if (!batch.nextToSource) {
        // As the jobs make it: never in a home folder that does not exist.
        CreateDirectoryTree(batch.outputDir);
        RemoveStaleWorkFiles(batch.outputDir);
    }

    std::mutex listMutex;
    IntakeRules rules;
    rules.sessionType = settings.sessiontype;
    rules.listMutex = &listMutex;
    rules.needSourceDir = settings.needsourcedir;
    int skipped = 0;
    const auto analysisStart = std::chrono::steady_clock::now();
    // The window's intake: several paths analysed at once, taken in order.
    IntakeRequest intake;
    intake.paths = CollectFiles(options, OutputWalkRule::Current(), stop.get_token(), skipped);
    intake.rules = std::move(rules);
    intake.stop = stop.get_token();
    const size_t found = intake.paths.size();
    // Every path taken, a row or not; after a stop the rest are left.
    size_t taken = 0;
    intake.onTaken = [&skipped, &taken](size_t, const std::wstring& path,
                                        const IntakeOutcome& outcome) {
        ++taken;
        if (ReportTurnedAway(path, outcome)) ++skipped;
    };
    std::vector<ItemFileList::Ptr> rows;
    {
        IntakeWorker analysis(std::move(intake), nullptr);
        analysis.Join();
        rows = analysis.TakeRows();
    }
    if (options.analyseOnly) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - analysisStart;
        std::printf("analysed=%zu skipped=%d left=%zu seconds=%.3f rss_kb=%ld\n", rows.size(),
                    skipped, found - taken, took.count(), ResidentKb());
        rows.clear();
        DeleteFolderFiles(GetCacheDirPath());
        return skipped == 0 && !watcher.Stopped() && ReportWritten() ? 0 : 1;
    }

    JobReports reports(options.session, options.reportJobs, stop.get_token());
    reports.SetOnline(!stop.stop_requested() && StartOnlineServices());
    std::vector<BatchRow> batchRows;
    for (const ItemFileList::Ptr& row : rows) {
        // Each row with its own record, as the window lists it.
        batchRows.push_back({row.get(), MakeRowParam(session, row->GetFacts())});
    }
    std::optional<std::chrono::milliseconds> stopAfter;
    if (options.stopAfterMs >= 0) {
        stopAfter = std::chrono::milliseconds(options.stopAfterMs);
    }
    int exitCode = 1;
    {
        BatchServices services;
        services.askTip = PrintQuestion;
        HeadlessBatch run(settings, services,
                          [&reports](const BatchResult& record) { reports.JobEnded(record); });
        {
            const std::stop_callback stopRun(stop.get_token(), [&run] { run.RequestStop(); });
            reports.Started();
            if (!run.Run(batchRows, stopAfter)) {
                std::fputs("batch_run: nothing was started\n", stderr);
            }
        }

        BatchTally tally;
        for (size_t i = 0; i < rows.size(); ++i) {
            CountRowOutcome(rows[i]->State(), tally);
            std::printf("%s\n", FormatRowReport(i, *rows[i]).c_str());
        }
        const int succeeded = tally.succeeded;
        // The job manager's own counts of the batch.
        const BatchResult result = run.GetBatchResult();
        tally.finished = result.finished;
        tally.succeeded = result.succeeded;
        std::printf("%s\n", FormatBatchTally(tally).c_str());
        const bool allDone = !rows.empty() && succeeded == static_cast<int>(rows.size());
        exitCode = skipped == 0 && allDone && !watcher.Stopped() ? 0 : 1;
    }
    if (options.reportJobs) {
        ReportJobs("batch_ended", reports.StartTime());
    }
    // Stops the logger first: queued usage events leave within its bound.
    CBLLUserMgr::ReleaseInstance();
    DeleteFolderFiles(GetCacheDirPath());
    return ReportWritten() ? exitCode : 1;
}
