/*
 * Checks who owns a row and its work copy when a download-cache source must be converted before it
 * can be probed. Services() keeps the engine's services but swaps the converter factory for
 * FakeConverter. The shared ConverterLog picks that converter's behaviour, and every creation,
 * conversion, stop and destruction is counted in the log under its mutex. Tests wait on the log's
 * condition variable, with a time limit, instead of sleeping. Rows are either held by a Ptr or
 * released to a raw pointer and given up with Release. This lets the tests check that a row is
 * deleted once, only after its analysis reports, and that it removes only its own work copy and
 * never its source.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "row_test_env.h"
#include "support/stranger.h"

namespace {

using namespace std::chrono_literals;
using rowtest::W;

// Caps every wait, so a row that never reports fails the test instead of hanging it.
constexpr auto kSafetyTimeout = 30s;

// What the fake converters of one test share with the test.
struct ConverterLog {
    // Chosen by the test before the analysis and read by Convert each time it is called.
    enum class Mode {
        CopyMedium,      // writes a real medium into the work file, succeeds
        Fail,            // fails at once
        BlockUntilStop,  // returns false once stopped
        BlockUntilGate,  // waits for the gate whatever Stop says
    };

    // Guards every field below as well as each converter's stopped_ flag.
    std::mutex mutex;
    // Notified on every change to a counter, the gate or a stop, so that any waiter can recheck
    // its predicate.
    std::condition_variable changed;
    Mode mode = Mode::CopyMedium;
    // Copied into the work file in CopyMedium mode; SetUp points it at a real 160×120 clip.
    std::string medium;
    int created = 0;
    int destroyed = 0;
    // Counts Convert calls and is never decremented, so it is not the number of conversions
    // running at the moment.
    int converting = 0;
    int stops = 0;
    bool gateOpen = false;
    // The destination of each Convert call, in call order.
    std::vector<std::wstring> targets;

    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false if pred still fails after kSafetyTimeout; callers wrap it in ASSERT_TRUE.
        return changed.wait_for(lock, kSafetyTimeout, pred);
    }
    void OpenGate() {
        const std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

class FakeConverter final : public IVoVideoAnaly {
public:
    explicit FakeConverter(std::shared_ptr<ConverterLog> log) : log_(std::move(log)) {}
    ~FakeConverter() override {
        const std::lock_guard<std::mutex> lock(log_->mutex);
        ++log_->destroyed;
        log_->changed.notify_all();
    }

    // The source argument is ignored. The log's lock is held for the whole call, and the waits
    // below release it so that Stop and OpenGate can get in.
    bool Convert(const wchar_t*, const wchar_t* dst) override {
        std::unique_lock<std::mutex> lock(log_->mutex);
        ++log_->converting;
        log_->targets.push_back(dst);
        log_->changed.notify_all();
        switch (log_->mode) {
            case ConverterLog::Mode::CopyMedium: {
                std::error_code ec;
                // The error_code overload turns a copy failure into a false return instead of an
                // exception.
                std::filesystem::copy_file(log_->medium, platform::WideToUtf8(dst),
                                           std::filesystem::copy_options::overwrite_existing, ec);
                return !ec;
            }
            case ConverterLog::Mode::Fail:
                return false;
            case ConverterLog::Mode::BlockUntilStop:
                // Returns false both after a Stop and when the wait times out.
                log_->changed.wait_for(lock, kSafetyTimeout, [&] { return stopped_; });
                return false;
            case ConverterLog::Mode::BlockUntilGate:
                log_->changed.wait_for(lock, kSafetyTimeout, [&] { return log_->gateOpen; });
                // The wait looks only at the gate, so a Stop does not end it. It does make the
                // result false once the gate opens.
                return !stopped_;
        }
        return false;
    }
    void Stop() override {
        const std::lock_guard<std::mutex> lock(log_->mutex);
        stopped_ = true;
        ++log_->stops;
        log_->changed.notify_all();
    }
    // Progress callbacks are dropped; nothing in these tests reads them.
    void SetCallBack(IVoAnalyCallBack*) override {}

private:
    std::shared_ptr<ConverterLog> log_;
    bool stopped_ = false;  // guarded by the log's mutex
};

class ItemFileListOwnershipTest : public rowtest::PrivateHomeTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the private home is in place before the medium path is
        // set.
        rowtest::PrivateHomeTest::SetUp();
        log_->medium = fhtest::MediaPath("row_160x120_30fps.mp4");
    }

    AnalyServices Services() {
        // Only the converter factory is replaced, so the work copy a converter writes is still
        // probed by the real engine.
        AnalyServices services = AnalyServices::Engine();
        auto log = log_;
        // The factory captures its own copy of the shared log, which keeps the log alive for as
        // long as any factory or converter holds it.
        services.createConverter = [log] {
            {
                const std::lock_guard<std::mutex> lock(log->mutex);
                ++log->created;
            }
            // The custom deleter deletes the converter, which bumps the destroyed count. A
            // ConverterPtr with a null pointer and null deleter means no converter at all.
            return AnalyServices::ConverterPtr(new FakeConverter(log),
                                               [](IVoVideoAnaly* c) { delete c; });
        };
        return services;
    }

    // A download-cache source (its bytes are never read by the fake).
    std::string CacheSource(const std::string& name) { return MakeSource(name, 4096); }

    // Read under the lock, because converters may be destroyed on the worker thread.
    int Destroyed() {
        const std::lock_guard<std::mutex> lock(log_->mutex);
        return log_->destroyed;
    }

    std::shared_ptr<ConverterLog> log_ = std::make_shared<ConverterLog>();
    std::mutex listMutex_;
    FileAnalyQueue queue_;
};

// Releasing a row while its cache conversion runs stops the conversion; the
// row lives on until the analysis reports, then deletes itself and its copy.
TEST_F(ItemFileListOwnershipTest, ReleaseDuringConversionStopsItAndDeletesAfterTheResult) {
    log_->mode = ConverterLog::Mode::BlockUntilGate;
    const std::string source = CacheSource("movie.qsv");
    // After release() the test holds only a raw pointer. Release is what gives the row up.
    ItemFileList* row = ItemFileList::Create(W(source), &listMutex_, false, Services()).release();

    std::thread worker([&] { queue_.AnalyzeNow(row); });
    // Proceed only once Convert has started, so the Release below lands mid-conversion.
    ASSERT_TRUE(log_->WaitFor([&] { return log_->converting == 1; }));
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"temp.analy"});

    row->Release();
    EXPECT_EQ(log_->stops, 1);
    // Destroyed counts converters. A zero here is the sign that the row and its analysis have not
    // yet been torn down.
    EXPECT_EQ(Destroyed(), 0) << "the row was deleted while its analysis ran";
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"temp.analy"});

    // Convert now wakes up and returns !stopped_, which is false, so the analysis reports a failed
    // conversion. The row then deletes itself and its work copy.
    log_->OpenGate();
    worker.join();
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(source));
}

// A conversion that fails, is stopped from the dialog, or has no converter
// leaves no work file and marks the row as a failed conversion.
TEST_F(ItemFileListOwnershipTest, FailedConversionLeavesNoWorkFile) {
    const struct {
        const char* name;
        ConverterLog::Mode mode;
        bool stopFromDialog;
        bool noConverter;
    } cases[] = {
        {"converter fails", ConverterLog::Mode::Fail, false, false},
        {"stopped from the dialog", ConverterLog::Mode::BlockUntilStop, true, false},
        {"no converter", ConverterLog::Mode::Fail, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_->mode = c.mode;
        // The log is shared across cases, so converting is reset for each one; stops is not.
        log_->converting = 0;
        AnalyServices services = Services();
        if (c.noConverter) {
            services.createConverter = [] { return AnalyServices::ConverterPtr(nullptr, nullptr); };
        }
        const std::string source = CacheSource("clip.kux");
        ItemFileList::Ptr row = ItemFileList::Create(W(source), &listMutex_, false, services);

        std::thread worker([&] { queue_.AnalyzeNow(row.get()); });
        // The stop is sent only once Convert is running. Earlier, it would reach an idle queue,
        // which ignores it.
        if (c.stopFromDialog) {
            ASSERT_TRUE(log_->WaitFor([&] { return log_->converting == 1; }));
            queue_.StopCurrent();
        }
        worker.join();

        EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_CONVERT_FAILED);
        EXPECT_FALSE(row->IsAnalyPending());
        // After a failed conversion the probed path falls back to the source itself.
        EXPECT_EQ(row->Text(ItemFileList::ProbedPath), W(source));
        EXPECT_TRUE(CacheFiles().empty());
        row.reset();
        EXPECT_TRUE(std::filesystem::exists(source));
    }
}

// Two cache rows alive together get numbered work copies; each row deletes
// only its own copy, and never its source.
TEST_F(ItemFileListOwnershipTest, CacheRowsGetNumberedCopiesAndDeleteOnlyTheirOwn) {
    const std::string first = CacheSource("one.qsv");
    // The upper-case extension is still taken as a cache source: the row gets a work copy like the
    // first one.
    const std::string second = CacheSource("two.QLV");
    ItemFileList::Ptr rowA = ItemFileList::Create(W(first), &listMutex_, false, Services());
    ItemFileList::Ptr rowB = ItemFileList::Create(W(second), &listMutex_, false, Services());
    queue_.AnalyzeNow(rowA.get());
    queue_.AnalyzeNow(rowB.get());

    const std::wstring cache = GetCacheDirPath();
    EXPECT_EQ(rowA->Text(ItemFileList::ProbedPath), cache + L"temp.analy");
    // The first copy still exists, so the second row gets the numbered name instead of temp.analy.
    EXPECT_EQ(rowB->Text(ItemFileList::ProbedPath), cache + L"temp(1).analy");
    EXPECT_EQ(rowA->Text(ItemFileList::SourcePath), W(first));
    for (ItemFileList* row : {rowA.get(), rowB.get()}) {
        EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);
        EXPECT_EQ(row->Text(ItemFileList::ResolutionText), L"160\u00D7120");
    }
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"temp(1).analy", "temp.analy"}));

    // Dropping one row removes only its own copy; the other row's copy stays until that row goes.
    rowA.reset();
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"temp(1).analy"});
    rowB.reset();
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    // Every converter the factory made was destroyed by the end.
    EXPECT_EQ(Destroyed(), log_->created);
}

// A user without a data folder (no HOME, no passwd entry): a download-cache
// row has no work folder, so no copy is made in the current folder.
TEST_F(ItemFileListOwnershipTest, WithoutADataFolderACacheRowMakesNoCopyAnywhere) {
    const std::optional<uid_t> uid = fhtest::StrangerUid();
    // StrangerUid yields a uid only when the test can switch to one that has no passwd entry.
    if (!uid) GTEST_SKIP() << "switching to a uid without a passwd entry needs root";
    fhtest::TempDir temp;
    // Others may pass through the temp folder but not list it, so the stranger reaches work and
    // the source only by their names.
    std::filesystem::permissions(
        temp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    const std::filesystem::path work = temp.path() / "work";
    std::filesystem::create_directories(work);
    // The stranger owns the work folder, which becomes its current folder. Any copy made "here"
    // would show up in it.
    ASSERT_EQ(::chown(work.c_str(), *uid, *uid), 0);
    const std::string source = (temp.path() / "clip.qsv").string();
    std::filesystem::copy_file(MakeSource("clip.qsv", 4096), source);
    std::filesystem::permissions(source, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);

    // The result has a value only if the run as the stranger produced one.
    const std::optional<std::string> result = fhtest::RunAsStranger(*uid, work.string(), {}, [&] {
        ItemFileList::Ptr row = ItemFileList::Create(W(source), &listMutex_, false, Services());
        queue_.AnalyzeNow(row.get());
        // Both outcomes are packed into one string so they can be checked together after the run.
        return std::to_string(row->AnalyResult()) + " " + std::to_string(log_->converting);
    });
    ASSERT_TRUE(result.has_value());
    // A converting count of 0 shows that no converter was ever called, since there was no work
    // folder for its output.
    EXPECT_EQ(*result, std::to_string(ItemFileList::ITEM_CONVERT_FAILED) + " 0");
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

// Analysing the same row again drops the copy of the first analysis.
TEST_F(ItemFileListOwnershipTest, ReanalysisReplacesTheWorkCopy) {
    ItemFileList::Ptr row =
        ItemFileList::Create(W(CacheSource("again.qsv")), &listMutex_, false, Services());
    // The first pass converts in CopyMedium mode and leaves temp.analy behind.
    queue_.AnalyzeNow(row.get());
    ASSERT_EQ(CacheFiles(), std::vector<std::string>{"temp.analy"});
    log_->mode = ConverterLog::Mode::Fail;
    queue_.AnalyzeNow(row.get());
    EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_CONVERT_FAILED);
    // The old copy is gone even though the second conversion failed.
    EXPECT_TRUE(CacheFiles().empty());
}

// Release and the end of an analysis race from two threads; exactly one of
// them deletes the row (the sanitizer builds catch a double or lost delete).
TEST_F(ItemFileListOwnershipTest, ReleaseRacingTheResultDeletesOnce) {
    const std::string source = CopyMedium("row_160x120_30fps.mp4", "race.mp4");
    for (int round = 0; round < 40; ++round) {
        // The token is captured only by the openMedia wrapper. Once it is reset below, the row's
        // services hold the last reference, so the token expires exactly when the row is deleted.
        auto token = std::make_shared<int>(round);
        std::weak_ptr<int> alive = token;
        // Set when openMedia is entered, which marks the analysis as reading the file.
        auto entered = std::make_shared<std::promise<void>>();
        std::future<void> reading = entered->get_future();
        AnalyServices services = AnalyServices::Engine();
        auto open = services.openMedia;
        services.openMedia = [open, token, entered](const std::string& path) {
            entered->set_value();
            return open(path);
        };
        ItemFileList* row =
            ItemFileList::Create(W(source), &listMutex_, false, std::move(services)).release();
        token.reset();

        std::thread worker([&] { queue_.AnalyzeNow(row); });
        // Release is sent only after the worker is inside the analysis, never before it starts.
        ASSERT_EQ(reading.wait_for(kSafetyTimeout), std::future_status::ready);
        // Sometimes while the file is read, sometimes around the result.
        if (round % 2 == 0) std::this_thread::yield();
        row->Release();
        worker.join();
        // With the worker joined, the row must be gone, whichever thread ended up deleting it.
        EXPECT_TRUE(alive.expired()) << "round " << round;
    }
    EXPECT_TRUE(std::filesystem::exists(source));
}

// The front ignores a null row and a stop while nothing is analysed.
TEST_F(ItemFileListOwnershipTest, IdleFrontIgnoresNullAndStop) {
    // Nothing has been queued, so each call finds no row; a created count of 0 shows that no
    // converter was made.
    queue_.StopCurrent();
    EXPECT_FALSE(queue_.Remove(nullptr));
    queue_.Clear();
    queue_.AnalyzeNow(nullptr);
    EXPECT_EQ(log_->created, 0);
}

}  // namespace
