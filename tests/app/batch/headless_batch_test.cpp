// A batch without a window on the scripted compressor: every row runs to its
// end with its failure text, and a stop, asked for or timed, ends the batch
// with every row stopped.

#include "app/batch/headless_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/test_media.h"
#include "tests/app/jobs/job_test_support.h"

namespace {

namespace fs = std::filesystem;
using jobtest::ScriptedBackend;

class HeadlessBatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    HeadlessBatchTest() {
        settings.output = platform::Utf8ToWide(dir.File("out"));
        settings.sessiontype = kSessionVideo;
        settings.needsourcedir = false;
        settings.createdir = false;
        settings.missionnum = 1;
        services.backend = backend;
    }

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
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    BatchServices services;
    std::vector<ItemFileList::Ptr> rows;
};

TEST_F(HeadlessBatchTest, EveryRowEndsWithItsOwnFailureText) {
    backend->FailRow(L"b", {-5, L"b went wrong"});
    const std::vector<BatchRow> batchRows = AddRows({"a.mp4", "b.mp4", "c.mp4"});
    std::atomic<int> reported{0};
    {
        HeadlessBatch batch(settings, services, [&](const BatchResult&) { ++reported; });
        ASSERT_TRUE(batch.Run(batchRows, std::nullopt));
        const BatchResult result = batch.GetBatchResult();
        EXPECT_EQ(result.finished, 3);
        EXPECT_EQ(result.succeeded, 2);
    }
    EXPECT_EQ(reported.load(), 3);
    EXPECT_EQ(rows[0]->State(), ItemFileList::ROW_DONE);
    EXPECT_EQ(rows[1]->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_EQ(rows[1]->ErrorText(), L"b went wrong");
    EXPECT_EQ(rows[2]->State(), ItemFileList::ROW_DONE);
}

TEST_F(HeadlessBatchTest, AStopEndsTheBatchWithEveryRowStopped) {
    for (const bool byRequest : {true, false}) {
        SCOPED_TRACE(byRequest ? "asked for" : "timed");
        rows.clear();
        const std::vector<BatchRow> batchRows = AddRows({"a.mp4", "b.mp4", "c.mp4"});
        backend->Hold(true);
        HeadlessBatch batch(settings, services);
        // The first job waits at its start until the stop has reached it.
        std::thread stopper([&] {
            ASSERT_TRUE(backend->WaitForStarts(1));
            if (byRequest) batch.RequestStop();
            // Every stop of a row leaves the pause text on it.
            EXPECT_TRUE(fhtest::PollUntil([&] { return !rows[0]->ErrorText().empty(); },
                                          std::chrono::seconds(30)))
                << (byRequest ? "asked for" : "timed");
            backend->Hold(false);
        });
        const std::optional<std::chrono::milliseconds> stopAfter =
            byRequest ? std::nullopt : std::optional(std::chrono::milliseconds(0));
        EXPECT_TRUE(batch.Run(batchRows, stopAfter));
        stopper.join();
        for (const ItemFileList::Ptr& row : rows) {
            EXPECT_EQ(row->State(), ItemFileList::ROW_CANCELLED)
                << platform::WideToUtf8(row->Text(ItemFileList::Title));
        }
        EXPECT_TRUE(fs::is_empty(dir.File("out")) || !fs::exists(dir.File("out")));
    }
}

}  // namespace
