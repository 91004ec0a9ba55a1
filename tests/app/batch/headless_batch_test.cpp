// A batch without a window on the scripted compressor: every row runs to its
// end with its failure text, a stop, asked for or timed, ends the batch
// with every row stopped, and each output folder is swept of leftover work
// files once per batch.

#include "app/batch/headless_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/output/pending_output.h"
#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/test_media.h"
#include "tests/app/jobs/job_test_support.h"

namespace {

namespace fs = std::filesystem;
using jobtest::ScriptedBackend;

// Fixture: a scripted backend takes the compressor's place, each test writes its sources into its
// own temporary folder, and `rows` keeps every row object alive while the BatchRow entries handed
// to the batch hold raw pointers into them.
class HeadlessBatchTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture is built.
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    // Every test starts with outputs going into dir/out for the video session, no source-folder
    // output and no folder creation; the folder test changes output, needsourcedir and missionnum
    // per case.
    HeadlessBatchTest() {
        settings.output = platform::Utf8ToWide(dir.File("out"));
        settings.sessiontype = kSessionVideo;
        settings.needsourcedir = false;
        settings.createdir = false;
        settings.missionnum = 1;
        services.backend = backend;
    }

    // Writes each named source with its own content, makes a usable row for it and pairs that
    // row's raw pointer with the video session settings. The pointer comes from the Ptr kept in
    // `rows`, so it stays valid as long as `rows` keeps that entry.
    std::vector<BatchRow> AddRows(const std::vector<std::string>& names) {
        std::vector<BatchRow> added;
        for (const std::string& name : names) {
            const std::string path = dir.File(name);
            jobtest::WriteFile(path, "source " + name);
            rows.push_back(jobtest::MakeUsableRow(path));
            added.push_back({rows.back().get(), settings.sessions[kSessionVideo]});
        }
        return added;
    }

    fhtest::TempDir dir;
    OutParamManager settings;
    // The same backend object goes into `services`, so the failures and holds the tests script are
    // the ones the batch meets.
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    BatchServices services;
    std::vector<ItemFileList::Ptr> rows;
};

// Only "b" is scripted to fail, with code -5 and its own text. The batch still runs all three
// rows, so finished is 3 and succeeded 2, and the callback runs once per row.
TEST_F(HeadlessBatchTest, EveryRowEndsWithItsOwnFailureText) {
    backend->FailRow(L"b", {-5, L"b went wrong"});
    const std::vector<BatchRow> batchRows = AddRows({"a.mp4", "b.mp4", "c.mp4"});
    std::atomic<int> reported{0};
    {
        // The inner scope destroys the batch before the callback count is read, so the count
        // covers everything the batch reported before it went away.
        HeadlessBatch batch(settings, services, [&](const BatchResult&) { ++reported; });
        ASSERT_TRUE(batch.Run(batchRows, std::nullopt));
        const BatchResult result = batch.GetBatchResult();
        EXPECT_EQ(result.finished, 3);
        EXPECT_EQ(result.succeeded, 2);
    }
    EXPECT_EQ(reported.load(), 3);
    // A failed row keeps ROW_DONE and adds ROW_FAILED; the rows that succeeded carry ROW_DONE
    // alone.
    EXPECT_EQ(rows[0]->State(), ItemFileList::ROW_DONE);
    EXPECT_EQ(rows[1]->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_EQ(rows[1]->ErrorText(), L"b went wrong");
    EXPECT_EQ(rows[2]->State(), ItemFileList::ROW_DONE);
}

TEST_F(HeadlessBatchTest, AStopEndsTheBatchWithEveryRowStopped) {
    // The same check runs twice: the stop comes from RequestStop in one pass and from a time limit
    // of zero passed to Run in the other; both must leave all three rows cancelled.
    for (const bool byRequest : {true, false}) {
        SCOPED_TRACE(byRequest ? "asked for" : "timed");
        // Clearing `rows` makes each pass check only the three rows it made itself.
        rows.clear();
        const std::vector<BatchRow> batchRows = AddRows({"a.mp4", "b.mp4", "c.mp4"});
        // While held, the backend keeps a started job waiting, so the stop reaches a row that is
        // still running.
        backend->Hold(true);
        HeadlessBatch batch(settings, services);
        // The first job waits at its start until the stop has reached it.
        std::thread stopper([&] {
            // Both passes wait for the first start; only the asked-for pass calls RequestStop, the
            // timed pass relies on the zero limit given to Run.
            ASSERT_TRUE(backend->WaitForStarts(1));
            if (byRequest) batch.RequestStop();
            // Every stop of a row leaves the pause text on it.
            EXPECT_TRUE(fhtest::PollUntil([&] { return !rows[0]->ErrorText().empty(); },
                                          std::chrono::seconds(30)))
                << (byRequest ? "asked for" : "timed");
            // The hold ends only after the first row shows its text; until then the held job
            // cannot finish and Run cannot return.
            backend->Hold(false);
        });
        // nullopt means no time limit; 0 ms means the limit has already passed when Run starts.
        const std::optional<std::chrono::milliseconds> stopAfter =
            byRequest ? std::nullopt : std::optional(std::chrono::milliseconds(0));
        EXPECT_TRUE(batch.Run(batchRows, stopAfter));
        // Joined after Run returns, because the thread captures `batch` and `rows` by reference
        // and must end before either goes out of scope.
        stopper.join();
        for (const ItemFileList::Ptr& row : rows) {
            EXPECT_EQ(row->State(), ItemFileList::ROW_CANCELLED)
                << platform::WideToUtf8(row->Text(ItemFileList::Title));
        }
        // A stopped batch leaves no output behind: the out folder is either empty or was never
        // made.
        EXPECT_TRUE(fs::is_empty(dir.File("out")) || !fs::exists(dir.File("out")));
    }
}

// However many rows go into a folder, the batch lists it once: the first job
// into it sweeps it, and the leftover of a killed run there still goes.
TEST_F(HeadlessBatchTest, EachOutputFolderIsReadOncePerBatch) {
    // Each case lists sources relative to a fresh folder and the folders their outputs land in:
    // the one shared "out" folder, or the source folders themselves when needsourcedir is set.
    struct Case {
        const char* label;
        bool nextToSource;
        std::vector<std::string> rows;
        std::vector<std::string> folders;  // where the outputs go
    };
    const Case cases[] = {
        {"one output folder",
         false,
         {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4", "f.mp4"},
         {"out"}},
        {"next to the sources",
         true,
         {"s1/a.mp4", "s1/b.mp4", "s2/c.mp4", "s2/d.mp4", "s3/e.mp4", "s3/f.mp4"},
         {"s1", "s2", "s3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case keeps the first case's files out of the second case's counts.
        const fhtest::TempDir where;
        settings.output = platform::Utf8ToWide(where.File("out"));
        settings.needsourcedir = c.nextToSource;
        settings.missionnum = 3;
        rows.clear();
        std::vector<BatchRow> batchRows;
        for (const std::string& name : c.rows) {
            // Makes the source's parent first; in the second case these are s1, s2 and s3.
            fs::create_directories(fs::path(where.File(name)).parent_path());
            jobtest::WriteFile(where.File(name), "source " + name);
            rows.push_back(jobtest::MakeUsableRow(where.File(name)));
            batchRows.push_back({rows.back().get(), settings.sessions[kSessionVideo]});
        }
        // Each folder holds other files, and a killed run's work file.
        size_t present = 0;
        // Each folder gets 50 unrelated files and one work file backdated 11 minutes, and the test
        // expects the sweep to remove that file. In the first case "out" holds 51 entries. In the
        // second, each source folder also holds its two sources, so present = 3 × 53 = 159.
        for (const std::string& folder : c.folders) {
            fs::create_directories(where.File(folder));
            for (int i = 0; i < 50; ++i) {
                jobtest::WriteFile(where.File(folder + "/other" + std::to_string(i)), "x");
            }
            jobtest::WriteFile(where.File(folder + "/.fvc-part.killed.mp4"), "half");
            fs::last_write_time(where.File(folder + "/.fvc-part.killed.mp4"),
                                fs::file_time_type::clock::now() - std::chrono::minutes(11));
            present +=
                static_cast<size_t>(std::distance(fs::directory_iterator(where.File(folder)), {}));
        }

        std::mutex mutex;
        std::map<std::string, int> sweeps;
        size_t entriesRead = 0;
        // Wraps the real sweep to count its calls per folder and add up the entries it read; the
        // lock guards the shared map and sum in case sweeps run on several job threads at once.
        services.sweepWorkFiles = [&](const std::wstring& dir) {
            const size_t read = RemoveStaleWorkFiles(dir);
            const std::lock_guard lock(mutex);
            // Canonical paths make two spellings of the same folder count as one key.
            ++sweeps[fs::canonical(platform::WideToUtf8(dir)).string()];
            entriesRead += read;
            return read;
        };
        {
            HeadlessBatch batch(settings, services);
            ASSERT_TRUE(batch.Run(batchRows, std::nullopt));
            EXPECT_EQ(batch.GetBatchResult().succeeded, static_cast<int32_t>(c.rows.size()));
        }
        // The expected map has each folder once with count 1; comparing whole maps also fails if
        // any folder not listed in the case was swept.
        std::map<std::string, int> once;
        for (const std::string& folder : c.folders) {
            once[fs::canonical(where.File(folder)).string()] = 1;
            EXPECT_FALSE(fs::exists(where.File(folder + "/.fvc-part.killed.mp4"))) << folder;
        }
        EXPECT_EQ(sweeps, once);
        // The entries read must equal the entries counted before the run, so a folder read a
        // second time would make this fail.
        EXPECT_EQ(entriesRead, present);
    }
}

}  // namespace
