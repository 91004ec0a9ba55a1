// Conversions that cannot succeed, are stopped, or meet awkward inputs: the
// caller always learns what failed and where, and no half-written file is
// left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "e2e_support.h"
#include "engine/pipeline/convert_hook.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/state_init.h"
#include "engine/pipeline/state_machine.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using e2e::MediaFacts;

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the caller goes on. Binary mode keeps line endings untouched.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, because the stream's buffer yields
    // end of file at once.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes the input's streams right after it is opened.
class AlteredInputInit : public StateInit {
public:
    explicit AlteredInputInit(std::function<void(AVFormatContext*)> alter)
        : alter_(std::move(alter)) {}

protected:
    // The base opening runs first. Only on success does the callback see the opened context, so
    // later Init work proceeds from the changed codec parameters. On failure the base result is
    // returned unchanged.
    int OpenInput(StateMachine& machine) override {
        const int result = StateInit::OpenInput(machine);
        if (result == 0) alter_(machine.demuxer->FormatContext());
        return result;
    }

private:
    std::function<void(AVFormatContext*)> alter_;
};

// The conversion's states, with an Init that alters the input first when
// alter is given.
StateFactory StatesAltering(std::function<void(AVFormatContext*)> alter) {
    // Each call of the returned factory builds a fresh state table, with alter captured by copy.
    // An empty alter leaves the table exactly as MakeConvertStates made it.
    return [alter] {
        StateTable states = MakeConvertStates();
        if (alter) states[kStateInit] = std::make_unique<AlteredInputInit>(alter);
        return states;
    };
}

std::function<void(AVFormatContext*)> AlterFirst(AVMediaType type,
                                                 std::function<void(AVCodecParameters*)> change) {
    // Only the first stream of the given type is changed. If the input has no stream of that type,
    // it is left as it was.
    return [type, change](AVFormatContext* input) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (input->streams[i]->codecpar->codec_type == type) {
                change(input->streams[i]->codecpar);
                return;
            }
        }
    };
}

// kReadOnly mounts "mnt" read-only, and kFull mounts a 64k tmpfs that the output outgrows.
enum class Disk { kOrdinary, kReadOnly, kFull };

// Each row describes one failure: how to set up its files, what to change in the settings or the
// opened input, and which code, place and message the runner must report. It also says whether an
// older destination file must survive.
struct FailureCase {
    const char* name;
    Disk disk;  // what "mnt" in the test's folder is
    // Fills in source and destination inside the test's folder; may prepare
    // files there. False: the case cannot be set up here.
    std::function<bool(const fhtest::TempDir&, std::string*, std::string*)> setUp;
    std::function<void(MCConvertParam*)> adjust;       // may be empty
    std::function<void(AVFormatContext*)> alterInput;  // may be empty
    int code;                                          // 0: any negative code
    std::vector<std::string> where;                    // one of these
    const char* message;                               // null: the table's text for code
    bool keepsDestination;  // a file that was there before stays untouched
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Always succeeds. The main 640x360 source is converted into the given name inside the test
// folder.
bool MainInto(const fhtest::TempDir& dir, std::string* source, std::string* destination,
              const std::string& name) {
    *source = fhtest::MediaPath("main_640x360_30fps.mp4");
    *destination = dir.File(name);
    return true;
}

class ConversionFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailures, ReportWhatFailedAndLeaveNoOutput) {
    const FailureCase& c = GetParam();
    fhtest::TempDir dir;
    std::string source;
    std::string destination;
    std::unique_ptr<e2e::TmpfsMount> mount;
    if (c.disk != Disk::kOrdinary) {
        mount = std::make_unique<e2e::TmpfsMount>(dir.File("mnt"), "size=64k",
                                                  c.disk == Disk::kReadOnly);
        // Mounting can fail in the test environment, so such cases are skipped rather than failed.
        if (!mount->mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    ASSERT_TRUE(c.setUp(dir, &source, &destination));
    // The destination is snapshotted first, so a file that existed before can be compared byte for
    // byte afterwards.
    const bool existed = fs::exists(destination);
    const std::string before = existed ? ReadText(destination) : std::string();
    MCConvertParam param = e2e::AppParam(source, {0, false, 50, 600});
    if (c.adjust) c.adjust(&param);
    // A row with no alterInput gets the unchanged conversion states.
    MCTaskRunner runner(StatesAltering(c.alterInput));
    e2e::RecordingListener listener;
    runner.SetListener(&listener);

    const int result = runner.Convert(source, destination, param);
    const MCError error = runner.GetLastError();
    EXPECT_LT(result, 0);
    // The returned code and the recorded error must agree, so callers can rely on either.
    EXPECT_EQ(error.code, result);
    if (c.code != 0) {
        EXPECT_EQ(result, c.code);
    }
    // Some failures may surface in more than one place, so any listed place is accepted. The
    // actual place is printed on mismatch.
    EXPECT_NE(std::find(c.where.begin(), c.where.end(), error.where), c.where.end()) << error.where;
    EXPECT_EQ(error.message,
              c.message != nullptr ? std::string(c.message) : e2e::MessageOf(result));
    for (const e2e::Report& r : listener.reports) {
        // No report may claim a finished write, since no 100-of-100 progress may appear on a
        // failed run.
        EXPECT_FALSE(r.write && r.done == 100 && r.total == 100);  // no success reported
    }
    if (c.keepsDestination) {
        ASSERT_TRUE(fs::exists(destination));
        EXPECT_EQ(ReadText(destination), before);
    } else {
        EXPECT_FALSE(fs::exists(destination));
    }
}

// This is the exact message text expected for the ENOENT cases below.
const char* const kNoSuchFile = "未找到对应文件或文件夹";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailures,
    ::testing::Values(
        FailureCase{"missing_source",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        *s = dir.File("missing.mp4");
                        *d = dir.File("out.mp4");
                        // The source lies in the fresh folder and is never created.
                        return true;
                    },
                    {},
                    {},
                    AVERROR(ENOENT),
                    {"MCDeMuxerBase::InitDeMuxer"},
                    kNoSuchFile,
                    false},
        FailureCase{"not_media_and_an_older_output",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        *s = fhtest::MediaPath("not_media.mp4");
                        *d = dir.File("out.mp4");
                        // The destination already holds a file, which must be untouched after the
                        // input fails to open.
                        WriteText(*d, "the user's older file");
                        return true;
                    },
                    {},
                    {},
                    AVERROR_INVALIDDATA,
                    {"MCDeMuxerBase::InitDeMuxer"},
                    nullptr,
                    true},
        FailureCase{"output_in_a_missing_folder",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // The destination's folder does not exist, so the failure comes when the
                        // header is written.
                        return MainInto(dir, s, d, "no such folder/out.mp4");
                    },
                    {},
                    {},
                    AVERROR(ENOENT),
                    {"MCMuxerBase::WriteHead"},
                    kNoSuchFile,
                    false},
        FailureCase{"unknown_output_extension",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // No output format matches this extension, so any negative code is
                        // accepted.
                        return MainInto(dir, s, d, "out.xyz");
                    },
                    {},
                    {},
                    0,
                    {"MCMuxerBase::InitOutputFmt"},
                    nullptr,
                    false},
        FailureCase{"output_onto_the_source",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // The source is copied into the folder so it can also serve as the
                        // destination. Init must refuse before writing, and the copy must stay
                        // intact.
                        fs::copy_file(fhtest::MediaPath("small_320x240.mp4"), dir.File("in.mp4"));
                        *s = dir.File("in.mp4");
                        *d = *s;
                        return true;
                    },
                    {},
                    {},
                    AVERROR(EINVAL),
                    {"StateInit::StateHandle"},
                    nullptr,
                    true},
        FailureCase{"no_stream_kept",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // Dropping both video and audio leaves nothing to convert.
                        return MainInto(dir, s, d, "out.mp4");
                    },
                    [](MCConvertParam* p) {
                        // Both keep flags are cleared in the settings rather than in the input.
                        p->keepVideo = false;
                        p->keepAudio = false;
                    },
                    {},
                    AVERROR_STREAM_NOT_FOUND,
                    {"StateInit::StateHandle"},
                    nullptr,
                    false},
        FailureCase{"video_without_decoder",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // The video's codec id is cleared after opening, so no decoder can be
                        // found for it.
                        return MainInto(dir, s, d, "out.mp4");
                    },
                    {},
                    AlterFirst(AVMEDIA_TYPE_VIDEO,
                               [](AVCodecParameters* p) { p->codec_id = AV_CODEC_ID_NONE; }),
                    AVERROR_DECODER_NOT_FOUND,
                    {"MCDeCoderBase::InitDeCoder"},
                    nullptr,
                    false},
        FailureCase{"video_without_size",
                    Disk::kOrdinary,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // A video with width 0 is rejected by Init as invalid data.
                        return MainInto(dir, s, d, "out.mp4");
                    },
                    {},
                    AlterFirst(AVMEDIA_TYPE_VIDEO, [](AVCodecParameters* p) { p->width = 0; }),
                    AVERROR_INVALIDDATA,
                    {"StateInit::StateHandle"},
                    nullptr,
                    false},
        FailureCase{"read_only_tmpfs",
                    Disk::kReadOnly,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // The destination lies on the read-only mount, so writing the header
                        // fails.
                        return MainInto(dir, s, d, "mnt/out.mp4");
                    },
                    {},
                    {},
                    AVERROR(EROFS),
                    {"MCMuxerBase::WriteHead"},
                    "只读文件",
                    false},
        FailureCase{"full_tmpfs",
                    Disk::kFull,
                    [](const fhtest::TempDir& dir, std::string* s, std::string* d) {
                        // The 64k mount fills during the run. Both the packet writes and the
                        // trailer are accepted as the failing place.
                        return MainInto(dir, s, d, "mnt/out.mp4");
                    },
                    {},
                    {},
                    AVERROR(ENOSPC),
                    {"StateMux::StateHandle", "MCMuxerBase::WriteTrailer"},
                    "硬件(磁盘)存储空间不足",
                    false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Unlike a video without a decoder, an audio stream without one does not fail the run. The output
// carries the video alone.
TEST(ConversionFailures, UndecodableSoundIsLeftOut) {
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    fhtest::TempDir dir;
    MCTaskRunner runner(StatesAltering(AlterFirst(
        AVMEDIA_TYPE_AUDIO, [](AVCodecParameters* p) { p->codec_id = AV_CODEC_ID_NONE; })));

    ASSERT_EQ(
        runner.Convert(source, dir.File("out.mp4"), e2e::AppParam(source, {0, false, 50, 300})), 0);
    const MediaFacts out = e2e::ReadMedia(dir.File("out.mp4"));
    EXPECT_EQ(out.Count(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(out.Count(AVMEDIA_TYPE_AUDIO), 0);
}

TEST(CooperativeStop, EndsTheRunAndTheNextConvertWorks) {
    const std::string source = fhtest::MediaPath("main_640x360_30fps.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    const MCConvertParam param = e2e::AppParam(source, {0, false, 50, 600});
    MCTaskRunner runner;
    e2e::RecordingListener listener;
    runner.SetListener(&listener);
    size_t stopAt = 0;
    listener.onReport = [&](const e2e::Report& r) {
        // The stop happens once, at the first report reaching 30% of the total; comparing done *
        // 10 with total * 3 avoids fractions. With a total of 1000, the first report whose done is
        // at least 300 triggers it. stopAt records how many reports had arrived by then.
        if (stopAt != 0 || r.done * 10 < r.total * 3) return false;
        stopAt = listener.reports.size();
        runner.Stop();
        return true;
    };

    // A cooperative stop ends the run with AVERROR_EXIT, which is recorded like any other error.
    EXPECT_EQ(runner.Convert(source, output, param), AVERROR_EXIT);
    ASSERT_NE(stopAt, 0u);
    EXPECT_EQ(listener.reports.size(), stopAt);  // nothing after the stop
    const MCError error = runner.GetLastError();
    EXPECT_EQ(error.code, AVERROR_EXIT);
    EXPECT_FALSE(error.where.empty());
    EXPECT_EQ(error.message, e2e::MessageOf(AVERROR_EXIT));
    // A stopped run leaves no partial output behind.
    EXPECT_FALSE(fs::exists(output));

    // After Reset the same runner converts again from the start, and its last error is back to the
    // empty MCError.
    runner.Reset();
    listener.onReport = nullptr;
    EXPECT_EQ(runner.Convert(source, output, param), 0);
    EXPECT_EQ(runner.GetLastError(), MCError{});
    const MediaFacts out = e2e::ReadMedia(output);
    EXPECT_EQ(out.streams.size(), 2u);
    EXPECT_NEAR(out.duration, 3.0, 0.1);
}

struct NameCase {
    const char* name;
    const char* file;  // source and output names, before the extension
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// Subtitles burned in from the source file itself: its name goes into the
// picture filters.
class HostileNames : public ::testing::TestWithParam<NameCase> {
protected:
    // Rotation by 90 swaps width and height, which is why the output is expected at 360 wide and
    // 640 high.
    static MCConvertParam Param(const std::string& source) {
        MCConvertParam param = e2e::AppParam(source, {0, false, 100, 600});
        param.effect.rotation = 90;
        return param;
    }

    // The plain conversion runs once for the whole suite. plainDir_ is kept on the heap so its
    // file outlives this function, and it is deleted in TearDownTestSuite.
    static void SetUpTestSuite() {
        // The same conversion without subtitles, for comparison.
        plainDir_ = new fhtest::TempDir;
        const std::string source = fhtest::MediaPath("subtitles.mkv");
        MCConvertParam param = Param(source);
        param.keepSubtitle = false;
        MCTaskRunner runner;
        ASSERT_EQ(runner.Convert(source, plainDir_->File("plain.mp4"), param), 0);
    }
    static void TearDownTestSuite() {
        delete plainDir_;
        plainDir_ = nullptr;
    }

    static fhtest::TempDir* plainDir_;
};

fhtest::TempDir* HostileNames::plainDir_ = nullptr;

TEST_P(HostileNames, ConvertAndBurnInSubtitles) {
    const NameCase& c = GetParam();
    fhtest::TempDir dir;
    // Source and output share the hostile name and differ only in extension. The source is a copy,
    // so the subtitles are read from that name.
    const std::string source = dir.File(std::string(c.file) + ".mkv");
    const std::string output = dir.File(std::string(c.file) + ".mp4");
    fs::copy_file(fhtest::MediaPath("subtitles.mkv"), source);
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, Param(source)), 0)
        << runner.GetLastError().where << " " << runner.GetLastError().message;
    const MediaFacts out = e2e::ReadMedia(output);
    EXPECT_EQ(out.streams.size(), 2u);
    EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO).width, 360);
    EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO).height, 640);
    // The first cue is in the picture.
    const e2e::Picture burned = e2e::PictureAt(output, 0.5);
    // Both pictures are taken at the same time, so a mean difference above 0.3 can come only from
    // the burned-in text.
    const e2e::Picture plain = e2e::PictureAt(plainDir_->File("plain.mp4"), 0.5);
    EXPECT_GT(e2e::MeanDifference(burned, plain), 0.3);
    // Nothing but the two files was made.
    int files = 0;
    // Exactly two entries means the run left no other file in the folder.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(NameCase{"apostrophe", "it's o'clock"}, NameCase{"colon", "a:b"},
                      NameCase{"spaces", " two  spaces "},
                      NameCase{"filter_syntax", "x[in];movie=y,scale=2:2 [out]\\"},
                      NameCase{"chinese", "视频 字幕"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct DamagedCase {
    const char* name;
    const char* source;
    // Damage done to a copy of the source: bytes kept from the start, and
    // bytes of noise put in at the middle.
    size_t keepPercent;
    size_t noiseBytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedInputs : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInputs, FinishWithAResultOrARecordedError) {
    const DamagedCase& c = GetParam();
    fhtest::TempDir dir;
    std::string source = fhtest::MediaPath(c.source);
    // Rows with 100 and 0 use their fixture as it is, because those files are already damaged.
    if (c.keepPercent < 100 || c.noiseBytes > 0) {
        const std::string bytes = ReadText(source);
        // The copy is built from the first half of the file, then the noise, then the bytes from
        // the middle up to keepPercent of the size. For a 1000-byte file, 50% keeps just bytes
        // 0–499, while 100% with 4096 noise bytes gives 500 + 4096 + 500.
        const size_t middle = bytes.size() / 2;
        std::string damaged = bytes.substr(0, middle);
        // The noise is computed from its index, so every run damages the file the same way.
        for (size_t i = 0; i < c.noiseBytes; ++i) damaged += static_cast<char>((i * 7919) >> 3);
        damaged += bytes.substr(middle, bytes.size() * c.keepPercent / 100 - middle);
        // The damaged copy keeps the source's extension.
        source = dir.File(std::string("damaged") + fs::path(c.source).extension().string());
        WriteText(source, damaged);
    }
    const std::string output = dir.File("out.mp4");
    MCTaskRunner runner;

    // Either outcome is accepted, but each must be complete: a readable output with increasing
    // timestamps, or a recorded error with no output file.
    const int result = runner.Convert(source, output, e2e::AppParam(source, {0, false, 50, 600}));
    const MCError error = runner.GetLastError();
    EXPECT_EQ(error.code, result);
    if (result == 0) {
        const MediaFacts out = e2e::ReadMedia(output);
        EXPECT_TRUE(out.opened);
        EXPECT_FALSE(out.streams.empty());
        for (const e2e::StreamFacts& stream : out.streams) {
            EXPECT_TRUE(stream.TimestampsStrictlyIncrease());
        }
    } else {
        EXPECT_FALSE(error.where.empty());
        EXPECT_FALSE(error.message.empty());
        EXPECT_FALSE(fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInputs,
    ::testing::Values(DamagedCase{"truncated", "truncated.mp4", 100, 0},
                      DamagedCase{"garbage_inside", "garbage_middle.mp4", 100, 0},
                      DamagedCase{"ts_cut_in_half", "small_320x240.ts", 50, 0},
                      DamagedCase{"ts_with_noise_inside", "small_320x240.ts", 100, 4096}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Counts read steps and acts once, after a number of them.
class ReadingHook : public IStateMachineHook {
public:
    ReadingHook(int actAfter, std::function<void(StateMachine&)> act)
        : actAfter_(actAfter), act_(std::move(act)) {}

    // The hook counts only steps about to enter DeMux. Because reads starts at 1, an actAfter_ of
    // 0 never acts, and the callback fires at most once.
    int StatePrepare(StateMachine& machine) override {
        if (machine.nextState != kStateDeMux) return 0;
        ++reads;
        if (reads == actAfter_) act_(machine);
        // A run that keeps reading is stopped here instead of hanging the test.
        if (reads > 100000) machine.Stop();
        return 0;
    }

    int reads = 0;

private:
    int actAfter_;
    std::function<void(StateMachine&)> act_;
};

// This replacement read_packet reports EIO on every call.
int FailingRead(AVFormatContext*, AVPacket*) {
    return AVERROR(EIO);
}

TEST(ReadErrors, AnInterruptedReadEndsTheRunAtOnce) {
    fhtest::TempDir dir;
    const MCConvertParam param =
        e2e::AppParam(fhtest::MediaPath("main_640x360_30fps.mp4"), {0, false, 50, 600});
    StateMachine machine(param, fhtest::MediaPath("main_640x360_30fps.mp4"), dir.File("out.mp4"));
    // The demuxer is aborted just before the 20th read.
    ReadingHook hook(20, [](StateMachine& m) { m.demuxer->Abort(); });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), AVERROR_EXIT);
    // A count of exactly 20 shows the aborted read was not retried.
    EXPECT_EQ(hook.reads, 20);  // the interrupted read was the last
    EXPECT_EQ(machine.error.where, "MCDeMuxerBase::GetStreamPacket");
    EXPECT_EQ(machine.error.message, e2e::MessageOf(AVERROR_EXIT));
}

TEST(ReadErrors, AFileThatKeepsFailingEndsTheRun) {
    fhtest::TempDir dir;
    const std::string source = fhtest::MediaPath("main_640x360_30fps.mp4");
    // failing is declared before the machine, so it is destroyed after it. The context keeps
    // pointing at it for the rest of the run.
    AVInputFormat failing{};
    StateMachine machine(e2e::AppParam(source, {0, false, 50, 600}), source, dir.File("out.mp4"));
    ReadingHook hook(10, [&failing](StateMachine& m) {
        // From now on every read of the file fails.
        AVFormatContext* input = m.demuxer->FormatContext();
        // The input's format is copied and only read_packet is replaced, so everything else the
        // demuxer uses stays as it was.
        failing = *input->iformat;
        failing.read_packet = FailingRead;
        input->iformat = &failing;
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), AVERROR(EIO));
    EXPECT_EQ(machine.error.where, "MCDeMuxerBase::GetStreamPacket");
    // The run must end within a margin derived from kMaxReadErrors after the switch, well short of
    // the hook's 100000-read backstop.
    EXPECT_LT(hook.reads, 10 + 2 * MCDeMuxerBase::kMaxReadErrors + 200);
}

// Every part open and a packet and a frame in hand when the machine lets go
// of its pipeline: once through Reset, after which it runs again from the
// start, and once through its destructor.
TEST(MidRunRelease, ByResetAndByDestruction) {
    fhtest::TempDir dir;
    const std::string source = fhtest::MediaPath("main_640x360_30fps.mp4");
    const MCConvertParam param = e2e::AppParam(source, {0, false, 50, 600});
    // Stop ends the run after 30 reads, with the pipeline in mid-flight.
    const auto stopAfterSomeReads = [](StateMachine& m) { m.Stop(); };
    const auto fullyOpen = [](const StateMachine& m) {
        return m.demuxer && m.muxer && m.videoConverter && m.decoders[AVMEDIA_TYPE_VIDEO] &&
               m.encoders[AVMEDIA_TYPE_VIDEO] && m.frame;
    };
    {
        StateMachine machine(param, source, dir.File("reset.mp4"));
        ReadingHook hook(30, stopAfterSomeReads);
        machine.SetHook(&hook);
        machine.Run();
        // Asserted first, so the release checks below start from a pipeline that really is open.
        ASSERT_TRUE(fullyOpen(machine));

        // Reset must drop every part and stream pointer so a later Run can start over.
        machine.Reset();
        EXPECT_FALSE(machine.demuxer || machine.muxer || machine.videoConverter ||
                     machine.audioConverter || machine.frame);
        EXPECT_EQ(machine.inStreams[AVMEDIA_TYPE_VIDEO], nullptr);
        EXPECT_EQ(machine.outStreams[AVMEDIA_TYPE_VIDEO], nullptr);
        // An actAfter_ of 0 never acts, so this run goes to the end.
        ReadingHook again(0, stopAfterSomeReads);
        machine.SetHook(&again);
        EXPECT_EQ(machine.Run(), 0);
        EXPECT_TRUE(machine.ReachedEnd());
    }
    // This machine is left fully open and is released only by its destructor at the end of the
    // test.
    StateMachine machine(param, source, dir.File("destroyed.mp4"));
    ReadingHook hook(30, stopAfterSomeReads);
    machine.SetHook(&hook);
    machine.Run();
    ASSERT_TRUE(fullyOpen(machine));
}

TEST(RecordedErrors, ASkippedReadErrorDoesNotFailTheRun) {
    fhtest::TempDir dir;
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    StateMachine machine(e2e::AppParam(source, {0, false, 50, 300}), source, dir.File("out.mp4"));
    // An error is recorded on the demuxer after the 5th read without returning it from a step.
    ReadingHook hook(5, [](StateMachine& m) {
        SetMCError(&m.demuxer->error, AVERROR_INVALIDDATA, "MCDeMuxerBase::GetStreamPacket");
    });
    machine.SetHook(&hook);

    // The demuxer's recorded error does not become the run's result or its error.
    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(machine.error, MCError{});
}

TEST(RecordedErrors, TheErrorThatEndedTheRunIsReported) {
    fhtest::TempDir dir;
    e2e::TmpfsMount mount(dir.File("mnt"), "size=64k", false);
    if (!mount.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string source = fhtest::MediaPath("main_640x360_30fps.mp4");
    StateMachine machine(e2e::AppParam(source, {0, false, 50, 600}), source,
                         dir.File("mnt/out.mp4"));
    // An earlier read error that was skipped, then the disk fills up.
    ReadingHook hook(5, [](StateMachine& m) {
        SetMCError(&m.demuxer->error, AVERROR_INVALIDDATA, "MCDeMuxerBase::GetStreamPacket");
    });
    machine.SetHook(&hook);

    // The reported error is the one that ended the run, not the earlier one recorded on the
    // demuxer.
    EXPECT_EQ(machine.Run(), AVERROR(ENOSPC));
    EXPECT_EQ(machine.error.code, AVERROR(ENOSPC));
    EXPECT_NE(machine.error.where, "MCDeMuxerBase::GetStreamPacket");
}

}  // namespace
