#pragma once

#include <sys/types.h>

// Rows, settings, a recording owner and a scriptable compressor for the job
// tests. Rows are made analysed and usable without the engine.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/jobs/batch_result.h"
#include "app/jobs/compress_backend.h"
#include "app/jobs/job_owner.h"
#include "app/jobs/job_settings.h"
#include "app/rows/item_file_list.h"

namespace jobtest {

// Points the program's data folder at a fresh temporary folder for the whole
// test program.
void UseTemporaryDataHome();

// A usable, analysed row for an existing file at `path`.
ItemFileList::Ptr MakeUsableRow(const std::string& path, std::mutex* listMutex = nullptr);

// A video job writing into `outputDir`, level 30, speed mode, "mp4".
JobSettings VideoJob(const std::string& outputDir);

// Writes `bytes` into a new file.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Overwrites a Matroska file from just after the start of its first cluster
// to its end: the headers stay, every frame is gone.
void WipeClusters(const std::string& path);

class RecordingOwner final : public IJobOwner {
public:
    void OnJobEnded(JobEnd end) override;
    void ReportJobResult(const BatchResult& record) override;

    // Waits until `count` job ends arrived; false after the time-out.
    bool WaitForPosts(size_t count, std::chrono::seconds timeout = std::chrono::seconds(60));
    // Each end's over flag (1 or 0), in order.
    std::vector<int> Posts();
    std::vector<JobEnd> Ends();
    // The failure text of the last end of `sourcePath`; "" when none.
    std::wstring ErrorOf(const std::wstring& sourcePath);
    std::vector<BatchResult> Reports();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<JobEnd> ends_;
    std::vector<BatchResult> reports_;
};

// A compressor that writes a few bytes per row, fails rows by title, can
// hold every run at its start, and honours stops through the progress.
class ScriptedBackend final : public ICompressBackend {
public:
    struct Outcome {
        enum class Throw { Nothing, Error, OutOfMemory };
        int result = 0;
        std::wstring text;
        Throw throws = Throw::Nothing;  // instead of returning, after the partial output
    };

    void FailRow(const std::wstring& title, Outcome outcome);
    // While held, every run waits at its start (after counting itself).
    void Hold(bool hold);
    // While held, the runs of rows with `title` wait at their start too.
    void HoldRow(const std::wstring& title, bool hold);
    // Waits until `count` runs have started.
    bool WaitForStarts(int count, std::chrono::seconds timeout = std::chrono::seconds(30));
    int Starts();
    int MostAtOnce();

    int CompressVideo(const ItemFileList& row, const std::wstring& output,
                      const CompressParam& settings, IProgressHandler& progress,
                      std::wstring& errorText) override;
    bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                        const CompressParam& settings, IProgressHandler& progress,
                        int& result) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::wstring, Outcome> failures_;
    bool hold_ = false;
    std::set<std::wstring> heldRows_;
    int starts_ = 0;
    int running_ = 0;
    int mostAtOnce_ = 0;
};

// Starts batch_run (FH_BATCH_RUN) with its standard output in `log` and its
// errors in `log` + ".err", in the folder `cwd` when given; its pid, or -1.
pid_t SpawnBatchRun(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                    const std::filesystem::path& cwd = {});
// Waits for a child; its wait status.
int WaitStatus(pid_t pid);
// Runs batch_run to its end: its exit status, or -1 when it did not exit.
int RunBatchRun(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                const std::filesystem::path& cwd = {});

}  // namespace jobtest
