// The end has one deadline, whatever a share holds: the real program taken
// through a user's whole journey (program_journey_driver: the add dialog,
// Compress All, the job writing, the end box, a later copy handing files
// over) with the output folder or the source folder on a share that works
// at first and stops answering (or answers EIO) from its Nth request on,
// N swept over the whole journey. After each, SIGTERM: the lock and both
// sockets go within 2 s, the main thread ends within 2 s, the settings are
// written (the data folder is local), the process ends with 143 once the
// share answers again (a thread inside a request the share took keeps it
// until then), and no work file is left in the folder that answered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/output/pending_output.h"
#include "app/settings/out_param_manager.h"
#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_tree.h"
#include "tests/support/session_bus.h"
#include "tests/support/silent_share.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = fhtest::SilentShare::Answer;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sockets in `folder` (the single-instance one and the start-up pipe's).
std::vector<std::string> SocketsIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_socket()) names.push_back(entry.path().filename().string());
    }
    return names;
}

// Work files below `folder`, relative to it.
std::vector<std::string> WorkFilesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        if (IsWorkFileName(entry.path().filename().string())) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    return names;
}

void MakeClip(const fs::path& path) {
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 "
        "-c:v mpeg4 -q:v 5 '" +
        path.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

struct SweepCase {
    const char* name;
    bool outputOnShare;  // else the sources are on it
    Answer answer;
};

// One run of the journey with the share stopping at its `holdFrom`-th request.
struct RunOutcome {
    int requests = 0;      // of the whole journey, when it was not stopped
    bool stopped = false;  // the share stopped during the journey
    std::string reachedStep;
    std::vector<std::string> faults;
};

std::string LastStep(const std::string& said) {
    const size_t at = said.rfind("step ");
    if (at == std::string::npos) return "start";
    return said.substr(at + 5, said.find('\n', at) - at - 5);
}

RunOutcome RunJourney(const SweepCase& c, const fs::path& clip, int holdFrom) {
    RunOutcome outcome;
    const auto fault = [&](const std::string& what) { outcome.faults.push_back(what); };
    const fhtest::TempDir home;
    const fhtest::SessionBus bus;
    const fs::path run = home.path() / "run";
    const fs::path real = home.path() / "real";
    const fs::path mountPoint = home.path() / "share";
    const fs::path settingsDir = home.path() / "data" / "FHVideoCompressor";
    for (const fs::path& folder : {run, real, mountPoint, settingsDir}) {
        fs::create_directories(folder);
    }
    fs::permissions(run, fs::perms::owner_all);
    // Where each folder is seen by the program, and where it really is.
    const fs::path output = c.outputOnShare ? mountPoint / "out" : home.path() / "out";
    const fs::path realOutput = c.outputOnShare ? real / "out" : output;
    const fs::path sources = c.outputOnShare ? home.path() / "src" : mountPoint / "src";
    const fs::path realSources = c.outputOnShare ? sources : real / "src";
    fs::create_directories(realOutput);
    fs::create_directories(realSources);
    fs::copy_file(clip, realSources / "first.mp4");
    fs::copy_file(clip, realSources / "handed.mp4");
    // sessiontype=7 is no session: written, it becomes the video page's.
    std::ofstream(settingsDir / "config.ini")
        << "[PUBLIC]\noutput=" << output.string() << "\nsessiontype=7\n";
    const std::string homeText = home.path().string();
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                          "HOME=" + homeText,
                                          "XDG_DATA_HOME=" + homeText + "/data",
                                          "XDG_CONFIG_HOME=" + homeText + "/config",
                                          "XDG_RUNTIME_DIR=" + homeText + "/run",
                                          bus.EnvEntry()};

    std::optional<fhtest::ChildProcess> program;
    std::optional<fhtest::ChildProcess> later;
    // Made after the programs, so that it goes first and lets them go.
    fhtest::SilentShare share(mountPoint, c.answer, {real, holdFrom});
    if (!share.Mounted()) {
        fault("skip: " + share.WhyNot());
        return outcome;
    }
    const fs::path said = home.path() / "said";
    const fs::path errors = home.path() / "errors";
    program.emplace(
        std::vector<std::string>{FH_JOURNEY_DRIVER_PATH, (sources / "first.mp4").string()},
        fhtest::ChildProcess::Options{
            .env = env, .errorFile = errors.string(), .outputFile = said.string()});
    if (!program->Started()) {
        fault("the program did not start");
        return outcome;
    }
    // The journey until the share stops or it is done.
    const auto deadline = std::chrono::steady_clock::now() + fhtest::Scaled(120s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (share.WaitForHeldRequest(50ms)) {
            outcome.stopped = true;
            break;
        }
        const std::string text = ReadAll(said);
        if (!later && text.find("ready\n") != std::string::npos) {
            later.emplace(
                std::vector<std::string>{FH_PROGRAM_PATH, (sources / "handed.mp4").string()},
                fhtest::ChildProcess::Options{.env = env});
        }
        if (text.find("step done\n") != std::string::npos) break;
        if (program->WaitStatus(0ms)) break;
    }
    outcome.reachedStep = LastStep(ReadAll(said));
    if (!outcome.stopped) outcome.requests = share.Requests();
    // A moment with the share stopped: held, the program is inside the
    // request; refused, it has met the error and goes on with it.
    if (outcome.stopped) std::this_thread::sleep_for(c.answer == Answer::None ? 100ms : 500ms);
    if (program->WaitStatus(0ms)) {
        fault("the program ended before the stop: " + ReadAll(errors));
        return outcome;
    }
    program->Signal(SIGTERM);
    const auto stop = std::chrono::steady_clock::now();
    const fs::path lock = run / "FHVideoCompressor.lock";
    if (!fhtest::PollUntil([&] { return !fhtest::LockHeld(lock) && SocketsIn(run).empty(); },
                           fhtest::Scaled(2s))) {
        std::string left;
        for (const std::string& name : SocketsIn(run)) left += " " + name;
        fault("the lock or a socket is still there 2 s after the stop:" + left +
              (fhtest::LockHeld(lock) ? " (the lock)" : ""));
    }
    // A thread inside a request the share has taken cannot end before the
    // share answers it (the kernel waits for the answer even on SIGKILL):
    // the process has ended its main thread and decided its code by then.
    if (!fhtest::PollUntil(
            [&] { return fhtest::MainThreadEnded(program->Pid()); },
            std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                              fhtest::Scaled(2s) - (std::chrono::steady_clock::now() - stop))))) {
        fault("the program's main thread still runs 2 s after the stop");
    }
    const std::string settings = ReadAll(settingsDir / "config.ini");
    if (settings.find("sessiontype=" + std::to_string(kSessionVideo) + "\n") == std::string::npos) {
        fault("the settings were not written: " + settings);
    }
    // The share answers again; its held threads end, and the process too.
    share.Resume();
    const std::optional<int> status = program->WaitStatus(fhtest::Scaled(10s));
    if (!status) {
        fault("the process still runs once the share answers again");
    } else if (!WIFEXITED(*status)) {
        fault("ended by signal " + std::to_string(WTERMSIG(*status)));
    } else if (WEXITSTATUS(*status) != 128 + SIGTERM) {
        fault("ended with " + std::to_string(WEXITSTATUS(*status)) + ": " + ReadAll(errors));
    }
    if (later) {
        // Its files were taken, or withdrawn when the window ended.
        if (!later->WaitStatus(fhtest::Scaled(15s))) fault("the later copy still waits");
    }
    // Whatever is left is killed.
    program.reset();
    later.reset();
    share.Release();
    // A folder that answered throughout keeps no work file. On the share a
    // job's work file stays when its removal was stopped too (or the job
    // was inside the share); the next start's sweep takes it.
    const fs::path answered = c.outputOnShare ? realSources : realOutput;
    for (const std::string& name : WorkFilesBelow(answered)) {
        fault("a work file is left: " + (answered / name).string());
    }
    return outcome;
}

std::string Describe(const RunOutcome& outcome) {
    std::string text = "reached " + outcome.reachedStep;
    for (const std::string& fault : outcome.faults) text += "\n  " + fault;
    return text;
}

class ProgramJourneySweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ProgramJourneySweep, EveryMomentTheShareStopsEndsWithinTheDeadline) {
    const SweepCase& c = GetParam();
    const fhtest::TempDir media;
    const fs::path clip = media.path() / "clip.mp4";
    MakeClip(clip);

    // The whole journey once, to know how many requests it makes.
    const RunOutcome whole = RunJourney(c, clip, INT_MAX);
    if (!whole.faults.empty() && whole.faults[0].rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << whole.faults[0];
    }
    std::printf("the whole journey: %d requests, %s\n", whole.requests, Describe(whole).c_str());
    ASSERT_EQ(whole.reachedStep, "done") << Describe(whole);
    EXPECT_TRUE(whole.faults.empty()) << Describe(whole);
    ASSERT_GT(whole.requests, 0);

    // Every request of the start and the first steps, then a spread over
    // the rest of the journey, and one past its end.
    std::set<int> moments;
    constexpr int kEvery = 40;
    constexpr int kSpread = 40;
    for (int n = 1; n <= std::min(kEvery, whole.requests); ++n) moments.insert(n);
    for (int i = 1; i <= kSpread; ++i) {
        moments.insert(kEvery + (whole.requests - kEvery) * i / kSpread);
    }
    // FH_JOURNEY_MOMENTS="17 40" reruns those moments alone.
    if (const char* only = std::getenv("FH_JOURNEY_MOMENTS")) {
        std::istringstream words(only);
        moments.clear();
        for (int n = 0; words >> n;) moments.insert(n);
    }
    const std::vector<int> sample(moments.begin(), moments.end());
    std::vector<RunOutcome> outcomes(sample.size());
    std::atomic<size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 6u);
    std::vector<std::thread> runners;
    for (unsigned w = 0; w < workers; ++w) {
        runners.emplace_back([&] {
            for (size_t i = next++; i < sample.size(); i = next++) {
                outcomes[i] = RunJourney(c, clip, sample[i]);
                std::printf("request %d: %s\n", sample[i], Describe(outcomes[i]).c_str());
                std::fflush(stdout);
            }
        });
    }
    for (std::thread& runner : runners) runner.join();
    std::map<std::string, int> stepsReached;
    for (size_t i = 0; i < sample.size(); ++i) {
        ++stepsReached[outcomes[i].reachedStep];
        EXPECT_TRUE(outcomes[i].faults.empty()) << "stopped from request " << sample[i] << " of "
                                                << whole.requests << ": " << Describe(outcomes[i]);
    }
    std::ostringstream steps;
    for (const auto& [step, count] : stepsReached) steps << " " << step << " " << count;
    RecordProperty("steps", steps.str());
    std::printf("%zu moments of %d requests; the share stopped in:%s\n", sample.size(),
                whole.requests, steps.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Shares, ProgramJourneySweep,
                         ::testing::Values(SweepCase{"output_folder_held", true, Answer::None},
                                           SweepCase{"output_folder_eio", true, Answer::Error},
                                           SweepCase{"source_folder_held", false, Answer::None},
                                           SweepCase{"source_folder_eio", false, Answer::Error}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
