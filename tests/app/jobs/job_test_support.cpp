/*
 * Helpers for the job tests. Rows are marked analysed and usable without the engine, and files are
 * written, read back, or have their Matroska frames overwritten. RecordingOwner stores job ends
 * and reports under one mutex and wakes waiters on each end. ScriptedBackend counts each run,
 * blocks it while a hold applies, writes partial output, then throws, fails by title, or reports
 * four progress steps before writing its result. The spawn helpers launch batch_run with its
 * output redirected and turn its wait status into an exit code.
 */
#include "job_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/utf.h"
#include "support/spawn_signals.h"
#include "support/test_media.h"

extern "C" {
#include <libavutil/error.h>
}

extern char** environ;

namespace jobtest {

void UseTemporaryDataHome() {
    // Static, so one folder lives until the program ends and every call points the variables at
    // the same place.
    static fhtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
}

ItemFileList::Ptr MakeUsableRow(const std::string& path, std::mutex* listMutex) {
    ItemFileList::Ptr row = ItemFileList::Create(platform::Utf8ToWide(path), listMutex, false);
    row->MarkAnalysed();
    row->SetAnalyResult(ItemFileList::ITEM_USABLE);
    return row;
}

JobSettings VideoJob(const std::string& outputDir) {
    JobSettings job;
    job.outputDir = platform::Utf8ToWide(outputDir);
    job.session = kSessionVideo;
    job.param.compresslevel = 30;
    job.param.cmode = 0;
    job.param.format = L"mp4";
    return job;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WipeClusters(const std::string& path) {
    std::string bytes = ReadFile(path);
    // The first cluster is found by its element ID; a file without one is left as it is.
    const size_t cluster = bytes.find("\x1F\x43\xB6\x75");
    if (cluster == std::string::npos) {
        return;
    }
    // Twenty bytes past the cluster's start are kept, clamped to the size so a cluster near the
    // end never reaches past it. For example, with a cluster at 1000 in a 5000-byte file, bytes
    // 1020 to 4999 become 'Z'.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(cluster + 20, bytes.size())),
              bytes.end(), 'Z');
    WriteFile(path, bytes);
}

void RecordingOwner::OnJobEnded(JobEnd end) {
    std::lock_guard lock(mutex_);
    ends_.push_back(std::move(end));
    // Wakes WaitForPosts so it can recount the ends.
    changed_.notify_all();
}

void RecordingOwner::ReportJobResult(const BatchResult& record) {
    std::lock_guard lock(mutex_);
    reports_.push_back(record);
}

bool RecordingOwner::WaitForPosts(size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before the first wait, so ends that arrived earlier count, and
    // spurious wake-ups are rechecked.
    return changed_.wait_for(lock, timeout, [&] { return ends_.size() >= count; });
}

std::vector<int> RecordingOwner::Posts() {
    std::lock_guard lock(mutex_);
    std::vector<int> overs;
    for (const JobEnd& end : ends_) overs.push_back(end.over ? 1 : 0);
    return overs;
}

std::vector<JobEnd> RecordingOwner::Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
}

std::wstring RecordingOwner::ErrorOf(const std::wstring& sourcePath) {
    std::lock_guard lock(mutex_);
    // Walks from the newest end, so a path that ended more than once reports its last failure.
    for (auto end = ends_.rbegin(); end != ends_.rend(); ++end) {
        if (end->sourcePath == sourcePath) return end->errorText;
    }
    return {};
}

std::vector<BatchResult> RecordingOwner::Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
}

void ScriptedBackend::FailRow(const std::wstring& title, Outcome outcome) {
    std::lock_guard lock(mutex_);
    // A later call for the same title replaces the earlier outcome.
    failures_[title] = std::move(outcome);
}

void ScriptedBackend::Hold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    // Held runs are waiting on changed_ in CompressVideo; this makes them recheck the hold.
    changed_.notify_all();
}

void ScriptedBackend::HoldRow(const std::wstring& title, bool hold) {
    std::lock_guard lock(mutex_);
    if (hold) {
        heldRows_.insert(title);
    } else {
        heldRows_.erase(title);
    }
    changed_.notify_all();
}

bool ScriptedBackend::WaitForStarts(int count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return starts_ >= count; });
}

int ScriptedBackend::Starts() {
    std::lock_guard lock(mutex_);
    return starts_;
}

int ScriptedBackend::MostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

int ScriptedBackend::CompressVideo(const ItemFileList& row, const std::wstring& output,
                                   const CompressParam&, IProgressHandler& progress,
                                   std::wstring& errorText) {
    const std::wstring title = row.Text(ItemFileList::Title);
    Outcome outcome;
    {
        std::unique_lock lock(mutex_);
        ++starts_;
        ++running_;
        mostAtOnce_ = std::max(mostAtOnce_, running_);
        changed_.notify_all();
        // The run is counted as started and running before it waits, so WaitForStarts sees held
        // runs and MostAtOnce includes them.
        changed_.wait(lock, [&] { return !hold_ && heldRows_.count(title) == 0; });
        if (const auto failure = failures_.find(title); failure != failures_.end()) {
            outcome = failure->second;
        }
    }
    // Something under the output name, as a real run leaves it while working.
    WriteFile(platform::WideToUtf8(output), "partial");
    if (outcome.throws != Outcome::Throw::Nothing) {
        {
            // The running count drops before the throw, and the lock is released first, so the
            // exception leaves the mutex free.
            std::lock_guard lock(mutex_);
            --running_;
        }
        if (outcome.throws == Outcome::Throw::OutOfMemory) throw std::bad_alloc();
        throw std::runtime_error("scripted failure");
    }
    int result = outcome.result;
    // Four progress steps. OnProgress returning true stops the run with AVERROR_EXIT and ends the
    // loop. A scripted nonzero result skips progress entirely.
    for (int done = 1; done <= 4 && result == 0; ++done) {
        if (progress.OnProgress(row.Text(ItemFileList::SourcePath), done, 4)) {
            result = AVERROR_EXIT;
        }
    }
    if (result == 0) {
        WriteFile(platform::WideToUtf8(output), "compressed");
    } else {
        errorText = outcome.text;
    }
    std::lock_guard lock(mutex_);
    --running_;
    return result;
}

bool ScriptedBackend::TryCompressGif(const ItemFileList& row, const std::wstring& output,
                                     const CompressParam& settings, IProgressHandler& progress,
                                     int& result) {
    std::wstring ignored;
    // Any nonzero result becomes 1 and the error text is dropped. The run is always reported as
    // handled.
    result = CompressVideo(row, output, settings, progress, ignored) == 0 ? 0 : 1;
    return true;
}

pid_t SpawnBatchRun(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                    const std::filesystem::path& cwd) {
    const char* program = std::getenv("FH_BATCH_RUN");
    // An empty program name when FH_BATCH_RUN is unset, which leads the spawn to fail and the
    // function to return -1.
    std::vector<std::string> words = {program != nullptr ? program : ""};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, so words must stay alive and unchanged until posix_spawn returns.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string errors = log.string() + ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) {
        // The child changes to this folder before the program starts.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    pid_t pid = -1;
    const fhtest::DefaultStopSignals signals;
    const int spawned = posix_spawn(&pid, argv[0], &actions, signals.Get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int WaitStatus(pid_t pid) {
    int status = 0;
    // Retries the wait when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int RunBatchRun(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                const std::filesystem::path& cwd) {
    const pid_t pid = SpawnBatchRun(arguments, log, cwd);
    if (pid <= 0) {
        return -1;
    }
    const int status = WaitStatus(pid);
    // A child ended by a signal has no exit code and yields -1, as does a failed spawn above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace jobtest
