// Times the intake's analysis of a set of files on 1..N threads: for each
// thread count the files are taken by IntakeWorker (as batch_run and the add
// dialog take them, no thumbnails) RUNS times, and each run prints its wall
// time, the CPU time (user + system) and the page faults of the process in
// it. The first run of a thread count in a fresh process is the one a batch
// pays: later runs find the threads' heaps warm.
//
//   intake_threads [--runs R] [--threads "1 2 4 8"] FILE...
//
// Prints "threads=T run=I rows=N wall=S cpu=S faults=F" per run.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/intake/intake_worker.h"
#include "app/jobs/engine_log.h"
#include "app/output/app_folders.h"
#include "platform/utf.h"

namespace {

struct Usage {
    double cpu = 0.0;  // user + system seconds
    long faults = 0;   // minor page faults
};

Usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<size_t> threadCounts = {1, 2, 4, 8};
    std::vector<std::wstring> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--threads" && i + 1 < argc) {
            threadCounts.clear();
            std::istringstream list(argv[++i]);
            for (size_t n = 0; list >> n;) threadCounts.push_back(n);
        } else {
            paths.push_back(platform::Utf8ToWide(arg));
        }
    }
    if (paths.empty() || runs < 1 || threadCounts.empty()) {
        std::fputs("usage: intake_threads [--runs R] [--threads \"1 2 4 8\"] FILE...\n", stderr);
        return 2;
    }
    RouteEngineLog();
    EnsureAppDataDir();
    for (const size_t threads : threadCounts) {
        for (int run = 1; run <= runs; ++run) {
            IntakeRequest request;
            request.paths = paths;
            request.threads = threads;
            const Usage before = ProcessUsage();
            const auto wallBefore = std::chrono::steady_clock::now();
            IntakeWorker worker(std::move(request), nullptr);
            worker.Join();
            const size_t rows = worker.TakeRows().size();
            const std::chrono::duration<double> wall =
                std::chrono::steady_clock::now() - wallBefore;
            const Usage after = ProcessUsage();
            std::printf("threads=%zu run=%d rows=%zu wall=%.3f cpu=%.3f faults=%ld\n", threads, run,
                        rows, wall.count(), after.cpu - before.cpu, after.faults - before.faults);
            std::fflush(stdout);
        }
    }
    DeleteFolderFiles(GetCacheDirPath());
    return 0;
}
