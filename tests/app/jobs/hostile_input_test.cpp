// Unfriendly inputs, each made at test time and a few KB, through the real
// analysis, job manager and engine: the row ends as it should, says why when
// it fails, leaves nothing under a real output name unless it succeeded, and
// never touches the source.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "app/jobs/mission_manager.h"
#include "app/rows/file_analy_queue.h"
#include "app/rows/row_estimate.h"
#include "base/threads/thread_pool.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;
using namespace std::chrono_literals;

// Runs ffmpeg through the shell with stdin closed, only errors logged and overwriting allowed,
// followed by the caller's arguments. A nonzero exit fails the test fatally and prints the
// command. Because the ASSERT only returns from Sh itself, callers inside case makers rely on the
// HasFatalFailure check in the test body.
void Sh(const std::string& command) {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y " + command).c_str()), 0) << command;
}

// The facts a case checks of an output.
struct OutputFacts {
    // Set only when both opening and stream probing succeed; on either failure every other field
    // keeps its default.
    bool opened = false;
    std::string container;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    // The average frame rate as a double; an unknown rate stored as 0/1 reads as 0.
    double frameRate = 0;
    // Counts every packet of the chosen video stream, including those without a dts, so it can
    // exceed videoStamped.
    int64_t videoPackets = 0;
    int64_t videoStamped = 0;    // video packets with a dts
    double longestVideoGap = 0;  // seconds between two video dts in a row
    bool monotonic = true;       // every stream's dts rises
};

// Probes the file with libavformat, takes codec and size facts from the best video and audio
// streams, then reads every packet once for the timing facts. Any open or probe failure returns
// the defaults, with opened false.
OutputFacts ReadFacts(const fs::path& path) {
    OutputFacts facts;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return facts;
    }
    // The deleter closes the input on every return path below. The lambda captures nothing, so it
    // converts to the plain function pointer type.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return facts;
    }
    facts.opened = true;
    // The demuxer name can be a comma-separated list, such as "mov,mp4,m4a,3gp,3g2,mj2" for the
    // MP4 family, which one case relies on.
    facts.container = input->iformat->name;
    // A negative result means no such stream. No packet's stream index can match it, so the
    // per-stream checks below never fire for a missing stream.
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* stream = input->streams[video];
        facts.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        facts.frameRate = av_q2d(stream->avg_frame_rate);
    }
    if (audio >= 0) {
        const AVStream* stream = input->streams[audio];
        facts.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
        facts.sampleRate = stream->codecpar->sample_rate;
    }
    AVPacket* packet = av_packet_alloc();
    std::map<int, int64_t> lastDts;
    while (av_read_frame(input.get(), packet) >= 0) {
        const bool isVideo = packet->stream_index == video;
        facts.videoPackets += isVideo ? 1 : 0;
        // Packets without a dts are left out of the order check, the gap and the stamped count.
        // They are still counted in videoPackets above.
        if (packet->dts != AV_NOPTS_VALUE) {
            const auto last = lastDts.find(packet->stream_index);
            // An equal dts also clears monotonic, so times must strictly rise. Each stream is
            // tracked separately through its own entry in lastDts.
            if (last != lastDts.end() && packet->dts <= last->second) {
                facts.monotonic = false;
            }
            // The gap is measured only between two stamped video packets in a row and converted
            // from time-base units. With a 1/90000 base, dts values 0 and 63000 give 0.7 s.
            if (isVideo && last != lastDts.end()) {
                const double gap = static_cast<double>(packet->dts - last->second) *
                                   av_q2d(input->streams[video]->time_base);
                facts.longestVideoGap = std::max(facts.longestVideoGap, gap);
            }
            facts.videoStamped += isVideo ? 1 : 0;
            lastDts[packet->stream_index] = packet->dts;
        }
        // The packet is unreferenced before av_read_frame refills it; otherwise each packet's
        // buffer would be held until the end.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return facts;
}

// The mean PSNR of the output's pictures against the source's.
double Psnr(const fs::path& output, const fs::path& source) {
    // The output is input 0 and the source is input 1. scale2ref scales the output's pictures to
    // the source's size so psnr can compare them frame by frame. 2>&1 routes ffmpeg's log, where
    // psnr prints its summary, into the pipe.
    const std::string command = "ffmpeg -nostdin -hide_banner -i '" + output.string() + "' -i '" +
                                source.string() +
                                "' -lavfi '[0:v][1:v]scale2ref[a][b];[a][b]psnr' -f null - 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string text;
    char buffer[512];
    // If popen failed, the pointer is null, the loop never runs, and the result below falls to
    // 0.0.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        text += buffer;
    }
    // rfind takes the last "average:" in the log, which is the summary line. The +8 skips the
    // eight characters of that word before strtod parses the number. If no summary is found, the
    // result is 0.0, which fails any positive threshold.
    const size_t at = text.rfind("average:");
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + 8, nullptr);
}

// A test card held still for 6 s at 30 fps: a few kbit/s of source.
fs::path MakeSlide(const fs::path& dir) {
    // The card is one testsrc frame rendered to PNG and then looped for 6 s at 30 fps, which is
    // 180 identical pictures squeezed to a 27 kbit/s target. It is removed afterwards so the
    // folder holds only the video.
    const fs::path card = dir / "card.png";
    const fs::path path = dir / "slide.mp4";
    Sh("-f lavfi -i testsrc=size=1280x720:rate=1 -frames:v 1 '" + card.string() + "'");
    Sh("-loop 1 -framerate 30 -t 6 -i '" + card.string() +
       "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p -b:v 27k '" + path.string() + "'");
    fs::remove(card);
    return path;
}

// Two seconds of pictures with mono AAC at 44.1 kHz.
std::function<fs::path(const fs::path&)> MonoAac(std::string name) {
    // Captures the name by value so the returned maker outlives this call. The source is 2 s at 25
    // fps, and the sine is forced to one channel with -ac 1.
    return [name](const fs::path& dir) {
        const fs::path path = dir / name;
        Sh("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
           "sine=duration=2:sample_rate=44100 -ac 1 -c:v libx264 -preset ultrafast -c:a aac '" +
           path.string() + "'");
        return path;
    };
}

// The paths are unused; only the decoded audio rate and the dts order are checked.
void KeepsTheSampleRate(const OutputFacts& facts, const fs::path&, const fs::path&) {
    EXPECT_EQ(facts.sampleRate, 44100);  // the settings' rate
    EXPECT_TRUE(facts.monotonic);
}

// Five seconds at 10 fps (no frames thinned) with MPEG-2 video and MP2 in a
// program stream of the given extension.
std::function<fs::path(const fs::path&)> ProgramStream(std::string name) {
    // Five seconds at 10 fps gives 50 pictures, the packet count ReadsBackInOrder expects. ffmpeg
    // picks the program-stream muxer from the .mpg or .vob extension.
    return [name](const fs::path& dir) {
        const fs::path path = dir / name;
        Sh("-f lavfi -i testsrc2=size=320x240:rate=10:duration=5 -f lavfi -i "
           "sine=duration=5:sample_rate=44100 -c:v mpeg2video -c:a mp2 '" +
           path.string() + "'");
        return path;
    };
}

// Small pictures share the 2 KB packs of a program stream and only the first
// one starting in a pack is dated; but the times never stand still or go
// back, and a pack with a picture start comes at least every 0.7 s, as the
// format requires.
void ReadsBackInOrder(const OutputFacts& facts, const fs::path&, const fs::path& source) {
    // "mpeg" is the program-stream demuxer's name, so the container was kept while the video was
    // re-encoded to H.264.
    EXPECT_EQ(facts.container, "mpeg");
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_DOUBLE_EQ(facts.frameRate, 10.0);
    // One video packet per source picture; the source path is printed on mismatch to show which
    // extension failed.
    EXPECT_EQ(facts.videoPackets, 50) << source;
    EXPECT_TRUE(facts.monotonic);
    EXPECT_GT(facts.videoStamped, 0);
    EXPECT_LE(facts.longestVideoGap, 0.7);
}

// The source card is 1280 wide, so the width shows the picture was not scaled down.
void KeepsThePicture(const OutputFacts& facts, const fs::path& output, const fs::path& source) {
    EXPECT_EQ(facts.width, 1280);
    // A flat grey picture scores about 12 dB against the card.
    EXPECT_GT(Psnr(output, source), 25.0);
}

// Sample `i` of the first channel, -1..1 (0 for formats the sources here
// never decode to).
double FirstChannelSample(const AVFrame& frame, int i) {
    // Planar formats keep channel 0 alone in plane 0, so samples are adjacent (step 1). Packed
    // formats interleave channels, so for packed stereo S16, sample 3 of channel 0 sits at index
    // 6.
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int step = av_sample_fmt_is_planar(format) != 0 ? 1 : frame.ch_layout.nb_channels;
    // Mapping to the packed form lets FLTP and S16P share the cases of their packed forms; only
    // the step above differs.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(frame.data[0])[i * step];
        case AV_SAMPLE_FMT_S16:
            // Dividing by 32768 maps the int16 range -32768..32767 onto -1 to just under 1.
            return reinterpret_cast<const int16_t*>(frame.data[0])[i * step] / 32768.0;
        default:
            return 0.0;
    }
}

// Seconds from the first bright picture to the first loud sample; NaN when
// either is missing.
double FlashToBeep(const fs::path& path) {
    // NaN is returned on every failure path. If either time is never found, the subtraction at the
    // end also gives NaN.
    const double missing = std::nan("");
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return missing;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* context) { avformat_close_input(&context); });
    // The result is ignored; if probing fails, the decoder open below is what turns it into a NaN
    // result.
    avformat_find_stream_info(input.get(), nullptr);
    using CodecPtr = std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>;
    // Returns an empty pointer for a missing stream or a decoder that fails to open. Setting
    // pkt_timebase lets the decoder fill best_effort_timestamp in the stream's own time base.
    const auto open = [&](int index) {
        CodecPtr codec(nullptr, [](AVCodecContext* c) { avcodec_free_context(&c); });
        if (index < 0) {
            return codec;
        }
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        codec.reset(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
        avcodec_parameters_to_context(codec.get(), parameters);
        codec->pkt_timebase = input->streams[index]->time_base;
        if (avcodec_open2(codec.get(), nullptr, nullptr) < 0) {
            codec.reset();
        }
        return codec;
    };
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    CodecPtr videoCodec = open(video);
    CodecPtr audioCodec = open(audio);
    if (!videoCodec || !audioCodec) {
        return missing;
    }
    double flash = missing;
    double beep = missing;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Drains every frame the decoder has ready. It must run after each successful send and again
    // after the flush, or frames held in the decoder are never inspected.
    const auto take = [&](AVCodecContext* codec, bool isVideo) {
        const AVRational base = input->streams[isVideo ? video : audio]->time_base;
        while (avcodec_receive_frame(codec, frame) >= 0) {
            const int64_t stamp = frame->best_effort_timestamp;
            // An unstamped frame gives NaN. If such a frame is bright, flash stays NaN, so the
            // search goes on with later frames.
            const double at =
                stamp == AV_NOPTS_VALUE ? missing : static_cast<double>(stamp) * av_q2d(base);
            if (isVideo && std::isnan(flash)) {
                int64_t sum = 0;
                // Sums one byte per pixel of plane 0 over the visible width, using linesize to
                // step over row padding.
                for (int y = 0; y < frame->height; ++y) {
                    for (int x = 0; x < frame->width; ++x) {
                        sum += frame->data[0][y * frame->linesize[0] + x];
                    }
                }
                // Bright means a mean above 100 per pixel. For 160×120 pictures, the threshold is
                // 100 × 19200 = 1,920,000.
                if (sum > int64_t{100} * frame->width * frame->height) {
                    flash = at;
                }
            } else if (!isVideo && std::isnan(beep)) {
                // Stops at the first sample above 0.3 in magnitude and adds its offset within the
                // frame. At 44100 Hz, i = 441 adds 0.01 s.
                for (int i = 0; i < frame->nb_samples && std::isnan(beep); ++i) {
                    if (std::fabs(FirstChannelSample(*frame, i)) > 0.3) {
                        beep = at + static_cast<double>(i) / frame->sample_rate;
                    }
                }
            }
            av_frame_unref(frame);
        }
    };
    // Packets of other streams are dropped. A packet the decoder refuses is skipped without
    // draining.
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == video || packet->stream_index == audio) {
            const bool isVideo = packet->stream_index == video;
            AVCodecContext* codec = isVideo ? videoCodec.get() : audioCodec.get();
            if (avcodec_send_packet(codec, packet) >= 0) {
                take(codec, isVideo);
            }
        }
        av_packet_unref(packet);
    }
    // A null packet puts each decoder into draining mode, so take collects frames it still holds
    // back, such as reordered video pictures.
    for (AVCodecContext* codec : {videoCodec.get(), audioCodec.get()}) {
        avcodec_send_packet(codec, nullptr);
        take(codec, codec == videoCodec.get());
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    // Positive when the sound comes after the picture.
    return beep - flash;
}

// A white flash at 1 s and a beep at 1 s, the pictures starting 0.2 s after
// the sound, in the container of `name` with the given codecs.
std::function<fs::path(const fs::path&)> FlashAndBeep(std::string name, std::string codecs) {
    // -itsoffset delays only the next input, the picture. The box drawn at 0.8–0.9 s of picture
    // time therefore appears at 1.0–1.1 s in the file, matching the 1.0–1.1 s tone window. The
    // codec options are spliced in as raw text ahead of the output path.
    return [name, codecs](const fs::path& dir) {
        const fs::path path = dir / name;
        Sh("-itsoffset 0.2 -f lavfi -i \"color=c=black:size=160x120:rate=25:duration=2.8,"
           "drawbox=c=white:t=fill:enable='between(t,0.8,0.9)'\" "
           "-f lavfi -i \"aevalsrc='if(between(t,1.0,1.1),sin(2*PI*1000*t),0)':s=44100:d=3\" " +
           codecs + " '" + path.string() + "'");
        return path;
    };
}

// Compares the measured offset before and after rather than absolute times, so a shift applied
// equally to both streams still passes. Either measurement being NaN stops the check.
void KeepsTheSync(const OutputFacts&, const fs::path& output, const fs::path& source) {
    const double before = FlashToBeep(source);
    const double after = FlashToBeep(output);
    ASSERT_FALSE(std::isnan(before));
    ASSERT_FALSE(std::isnan(after));
    // Within one output picture (level 30 thins 25 fps to 18).
    EXPECT_NEAR(after, before, 0.05) << "source " << before << " s, output " << after << " s";
}

// Done means the job must finish and its output is inspected. Failed means analysis accepts the
// source but the job fails. Skipped means analysis rejects the source before any job starts.
enum class End { Done, Failed, Skipped };

// Cases are built with designated initializers. Omitted fields give a Done case with no output
// check, the settings' format and cmode 0.
struct HostileCase {
    std::string label;
    // Makes the source in the folder and gives its path.
    std::function<fs::path(const fs::path& dir)> make;
    End end = End::Done;
    // Part of the row's error text (failed) or skip reason (skipped).
    std::string error;
    // Checks the output of a row that succeeded.
    std::function<void(const OutputFacts& facts, const fs::path& output, const fs::path& source)>
        check;
    // When true, the test clears the settings' format; the cases that set it expect the output to
    // keep the source's extension.
    bool keepFormat = false;
    // Copied into the job's cmode; the slide cases run the same source with 0, 1 and 2.
    int cmode = 0;
};

// gtest calls this to print the parameter in failure messages, so a case shows as its label.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.label;
}

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {
protected:
    // Runs once before all cases. Quieting libav's log keeps the reads in ReadFacts and
    // FlashToBeep from flooding test output.
    static void SetUpTestSuite() {
        jobtest::UseTemporaryDataHome();
        av_log_set_level(AV_LOG_QUIET);
    }

    // Runs once after the last case, after every fixture and manager is gone.
    static void TearDownTestSuite() { ShareCode::ThreadPoolF::Release(); }

    // gtest builds a new fixture for each case, so each case gets its own empty temporary folder.
    fhtest::TempDir dir_;
};

TEST_P(HostileInputTest, EndsAsItShould) {
    const HostileCase& c = GetParam();
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    const fs::path source = c.make(in);
    // Catches a failed ffmpeg or setup ASSERT inside the maker, which only returned from the maker
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    // A FIFO or a missing path is not read. Opening a FIFO to read it would block with no writer.
    const bool regular = fs::is_regular_file(source);
    const std::string before = regular ? jobtest::ReadFile(source.string()) : std::string();

    // Declared before the row, so it is destroyed after the row that was given its address.
    std::mutex listMutex;
    FileAnalyQueue analysis;
    ItemFileList::Ptr row = ItemFileList::Create(Utf8ToWide(source.string()), &listMutex, false);
    // Analysis runs synchronously here, so the row's result is final on the next line.
    analysis.AnalyzeNow(row.get());
    if (c.end == End::Skipped) {
        EXPECT_NE(row->AnalyResult(), ItemFileList::ITEM_USABLE);
        EXPECT_NE(WideToUtf8(row->ErrorText()).find(c.error), std::string::npos)
            << WideToUtf8(row->ErrorText());
    } else {
        // Stops the case if analysis rejects a source meant to reach the engine, since no job
        // could run.
        ASSERT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);
        JobSettings settings = jobtest::VideoJob(out.string());
        if (c.keepFormat) {
            settings.param.format = L"";
        }
        settings.param.cmode = c.cmode;
        jobtest::RecordingOwner owner;
        {
            // The manager lives only in this block, so it is destroyed before the source is
            // compared below.
            MissionManager manager(&owner);
            manager.SetMaxRunning(1);
            JobSettings rowSettings = settings;
            // Per-row parameters are derived from the shared settings plus the facts analysis
            // found for this row.
            rowSettings.param = MakeRowParam(settings.param, row->GetFacts());
            manager.Start(row.get(), rowSettings);
            // Waits up to 240 s for the owner's first post about the row; a timeout fails the case
            // fatally.
            ASSERT_TRUE(owner.WaitForPosts(1, 240s));
            // The owner's error is looked up by the row's source path text.
            const std::string error =
                WideToUtf8(owner.ErrorOf(row->Text(ItemFileList::SourcePath)));
            const fs::path output = WideToUtf8(row->Text(ItemFileList::OutputPath));
            if (c.end == End::Done) {
                EXPECT_EQ(row->State(), ItemFileList::ROW_DONE) << error;
                const OutputFacts facts = ReadFacts(output);
                EXPECT_TRUE(facts.opened) << output;
                if (c.check && facts.opened) {
                    c.check(facts, output, source);
                }
            } else {
                // State holds bit flags, so failure is tested by mask rather than equality.
                EXPECT_NE(row->State() & ItemFileList::ROW_FAILED, 0);
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
                // The user reads a reason, never the engine's class names.
                EXPECT_EQ(error.find("::"), std::string::npos) << error;
                // Besides "::", this marker text must not reach the user.
                EXPECT_EQ(error.find("错误模块"), std::string::npos) << error;
                // The output folder must be empty: a failed row may leave neither a finished nor a
                // partial file.
                EXPECT_TRUE(fs::is_empty(out)) << "a failed row left a file";
            }
        }
    }
    if (regular) {
        // The source must match its earlier bytes exactly.
        EXPECT_EQ(jobtest::ReadFile(source.string()), before) << "the source changed";
    }
}

const HostileCase kCases[] = {
    {.label = "frames_gone_gives_no_empty_file",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "damaged.mkv";
             Sh("-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v libx264 -preset "
                "ultrafast '" +
                path.string() + "'");
             // The source keeps its headers but loses its frame data, so analysis can still accept
             // it.
             jobtest::WipeClusters(path.string());
             return path;
         },
     .end = End::Failed,
     .error = "输出中没有任何数据"},
    {.label = "video_stream_without_pictures",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "silent_film.mkv";
             Sh("-f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -f lavfi -i "
                "sine=duration=2 -c:v libx264 -preset ultrafast -c:a aac -bsf:v noise=drop=1 '" +
                path.string() + "'");
             return path;
         },
     .end = End::Failed,
     .error = "输出中没有视频画面"},
    {.label = "fifo_is_refused_without_blocking",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "pipe.mp4";
             // EXPECT rather than ASSERT because the maker must still return the path.
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return path;
         },
     .end = End::Skipped,
     .error = "不是普通文件"},
    {.label = "empty_file",
     .make =
         [](const fs::path& dir) {
             jobtest::WriteFile((dir / "empty.mp4").string(), "");
             return dir / "empty.mp4";
         },
     .end = End::Skipped,
     .error = "文件为空"},
    {.label = "text_named_as_video",
     .make =
         [](const fs::path& dir) {
             jobtest::WriteFile((dir / "note.mp4").string(), "this is not a video\n");
             return dir / "note.mp4";
         },
     .end = End::Skipped,
     .error = "不是可识别的媒体文件"},
    {.label = "sound_only",
     .make =
         [](const fs::path& dir) {
             Sh("-f lavfi -i sine=duration=1 -c:a aac '" + (dir / "sound.mp4").string() + "'");
             return dir / "sound.mp4";
         },
     .end = End::Skipped,
     .error = "文件中没有视频流"},
    {.label = "missing_file",
     .make = [](const fs::path& dir) { return dir / "gone.mp4"; },
     .end = End::Skipped,
     .error = "文件不存在"},
    {.label = "name_of_255_bytes",
     .make =
         [](const fs::path& dir) {
             // 252 bytes plus ".ts" gives a 255-byte name. Keeping that stem with ".mp4" would
             // make 256 bytes, so the output name cannot simply reuse it.
             const fs::path path = dir / (std::string(252, 'n') + ".ts");
             Sh("-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v libx264 -preset "
                "ultrafast '" +
                path.string() + "'");
             return path;
         },
     .check =
         [](const OutputFacts& facts, const fs::path& output, const fs::path&) {
             // find returns 4 because "mp4" follows "mov," in the MP4 family's demuxer name.
             EXPECT_EQ(facts.container.find("mp4"), 4u) << facts.container;  // "mov,mp4,..."
             EXPECT_LE(output.filename().string().size(), 255u);
             EXPECT_EQ(output.extension(), ".mp4");
         }},
    {.label = "latin1_name",
     .make =
         [](const fs::path& dir) {
             // The name holds a single byte 0xE9, which is not valid UTF-8; the output must carry
             // the same bytes.
             const fs::path path = dir / "caf\xE9.mp4";
             Sh("-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v libx264 -preset "
                "ultrafast '" +
                path.string() + "'");
             return path;
         },
     .check = [](const OutputFacts&, const fs::path& output,
                 const fs::path&) { EXPECT_EQ(output.filename().string(), "caf\xE9.mp4"); }},
    {.label = "starts_at_10_hours",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "late.mp4";
             // An offset of 36000 s is 10 hours.
             Sh("-f lavfi -i testsrc2=size=160x120:rate=10:duration=3 -f lavfi -i sine=duration=3 "
                "-c:v libx264 -preset ultrafast -c:a aac -output_ts_offset 36000 '" +
                path.string() + "'");
             return path;
         },
     .check =
         [](const OutputFacts& facts, const fs::path&, const fs::path&) {
             EXPECT_EQ(facts.videoCodec, "h264");
             // Three seconds at 10 fps gives 30 pictures, with 2 allowed either way.
             EXPECT_NEAR(static_cast<double>(facts.videoPackets), 30.0, 2.0);
             EXPECT_EQ(facts.audioCodec, "aac");
         }},
    {.label = "one_pixel_picture",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "dot.mp4";
             // A 16×16 red picture is scaled down to 1×1. 4:4:4 sampling is used because 4:2:0
             // needs even dimensions.
             Sh("-f lavfi -i color=c=red:size=16x16:rate=10:duration=1,scale=1:1 -c:v libx264 "
                "-preset ultrafast -pix_fmt yuv444p '" +
                path.string() + "'");
             return path;
         },
     .end = End::Failed,
     .error = "画面太小"},
    {.label = "keep_format_3gp",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "phone.3gp";
             // 176×144 is a size H.263 accepts, and the audio is 8 kHz mono AAC, as is usual in
             // 3GP.
             Sh("-f lavfi -i testsrc2=size=176x144:rate=15:duration=1 -f lavfi -i "
                "sine=duration=1:sample_rate=8000 -c:v h263 -c:a aac -ar 8000 -ac 1 '" +
                path.string() + "'");
             return path;
         },
     .check =
         [](const OutputFacts& facts, const fs::path& output, const fs::path&) {
             EXPECT_EQ(output.extension(), ".3gp");
             EXPECT_EQ(facts.videoCodec, "h264");
             EXPECT_EQ(facts.audioCodec, "aac");
         },
     .keepFormat = true},
    {.label = "sync_asf",
     .make = FlashAndBeep("sync.wmv", "-c:v wmv2 -c:a wmav2"),
     .check = KeepsTheSync},
    {.label = "sync_matroska",
     .make = FlashAndBeep("sync.mkv", "-c:v libx264 -preset ultrafast -c:a aac"),
     .check = KeepsTheSync},
    {.label = "sync_mpeg_ts",
     .make = FlashAndBeep("sync.ts", "-c:v libx264 -preset ultrafast -c:a aac"),
     .check = KeepsTheSync,
     .keepFormat = true},
    {.label = "keep_format_mxf",
     .make =
         [](const fs::path& dir) {
             const fs::path path = dir / "studio.mxf";
             Sh("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                "sine=duration=2:sample_rate=48000 -c:v mpeg2video -c:a pcm_s16le '" +
                path.string() + "'");
             return path;
         },
     .check =
         [](const OutputFacts& facts, const fs::path& output, const fs::path&) {
             EXPECT_EQ(output.extension(), ".mxf");
             EXPECT_DOUBLE_EQ(facts.frameRate, 25.0);
             // Two seconds at 25 fps gives 50 pictures, with 1 allowed either way.
             EXPECT_NEAR(static_cast<double>(facts.videoPackets), 50.0, 1.0);
             EXPECT_TRUE(facts.monotonic);
         },
     .keepFormat = true},
    {.label = "keep_format_mpeg_ps",
     .make = ProgramStream("clip.mpg"),
     .check = ReadsBackInOrder,
     .keepFormat = true},
    {.label = "keep_format_vob",
     .make = ProgramStream("clip.vob"),
     .check = ReadsBackInOrder,
     .keepFormat = true},
    {.label = "keep_format_ts_mono_aac",
     .make = MonoAac("mono.ts"),
     .check = KeepsTheSampleRate,
     .keepFormat = true},
    {.label = "keep_format_m2ts_mono_aac",
     .make = MonoAac("mono.m2ts"),
     .check = KeepsTheSampleRate,
     .keepFormat = true},
    {.label = "still_slide_speed", .make = MakeSlide, .check = KeepsThePicture, .cmode = 0},
    {.label = "still_slide_balanced", .make = MakeSlide, .check = KeepsThePicture, .cmode = 1},
    {.label = "still_slide_quality", .make = MakeSlide, .check = KeepsThePicture, .cmode = 2},
};

// The labels become test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& tested) {
                             return tested.param.label;
                         });

}  // namespace
