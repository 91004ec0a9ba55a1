// A run told to stop while FFmpeg is inside one of its blocking calls: the
// call gives up at its next transfer, so the run ends at once and reads
// nothing more of its source, however much of it the call had still to read.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/io/muxer.h"
#include "engine/pipeline/progress_handler.h"
#include "engine/pipeline/task_runner.h"
#include "support/poll_until.h"
#include "support/test_media.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stops the run the moment its source is opened, from a thread of its own,
// as a user's stop comes; then counts the reads of the source that follow.
class StopAtOpen final : public IProgressHandler {
public:
    explicit StopAtOpen(const std::string& source)
        : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          wake_(eventfd(0, EFD_CLOEXEC)),
          watch_(inotify_add_watch(inotify_, source.c_str(), IN_OPEN | IN_ACCESS)) {
        if (Ready()) watcher_ = std::thread([this] { Watch(); });
    }
    ~StopAtOpen() override {
        if (watcher_.joinable()) {
            const uint64_t one = 1;
            EXPECT_EQ(::write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
            watcher_.join();
        }
        ::close(wake_);
        ::close(inotify_);
    }
    StopAtOpen(const StopAtOpen&) = delete;
    StopAtOpen& operator=(const StopAtOpen&) = delete;

    bool Ready() const { return inotify_ >= 0 && wake_ >= 0 && watch_ >= 0; }
    bool StopRequested() override { return stop_; }
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return stop_; }
    bool OnProgress(const std::wstring&, int64_t, int64_t) override { return stop_; }
    void OnMergeStep(int, int) override {}

    Clock::time_point StoppedAt() {
        std::lock_guard lock(mutex_);
        return stoppedAt_;
    }
    bool Stopped() const { return stop_; }
    int ReadsAfterTheStop() const { return readsAfter_; }

private:
    void Watch() {
        pollfd fds[] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        alignas(inotify_event) char buffer[4096];
        while (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0) {
            // Reads already queued when the open is seen came before the stop.
            const bool counting = stop_;
            bool opened = false;
            for (ssize_t got; (got = ::read(inotify_, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if ((event->mask & IN_OPEN) != 0) opened = true;
                    if ((event->mask & IN_ACCESS) != 0 && counting) ++readsAfter_;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (opened && !stop_) {
                std::lock_guard lock(mutex_);
                stoppedAt_ = Clock::now();
                stop_ = true;
            }
        }
    }

    int inotify_;
    int wake_;
    int watch_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readsAfter_{0};
    std::mutex mutex_;
    Clock::time_point stoppedAt_;
    std::thread watcher_;  // last: starts once everything above exists
};

// The source has a fragment per picture, which FFmpeg's open walks whole:
// a stop that waits for the open waits for the whole file.
TEST(RunStop, AStopDuringTheSourcesOpenEndsTheRunAndItsReads) {
    av_log_set_level(AV_LOG_QUIET);
    fhtest::TempDir dir;
    const std::string source = dir.File("fragments.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=32x32:rate=50 -t 120 -c:v libx264 -preset ultrafast "
                           "-movflags +frag_every_frame+empty_moov '" +
                           source + "'")
                              .c_str()),
              0);
    const std::string output = dir.File("out.mp4");
    MCConvertParam param;
    param.useHwEncoder = false;
    param.allowStreamCopy = false;
    param.codecIds[0] = AV_CODEC_ID_H264;
    param.videoOptions["preset"] = "ultrafast";
    MCTaskRunner runner;
    StopAtOpen listener(source);
    ASSERT_TRUE(listener.Ready());
    runner.SetListener(&listener);

    EXPECT_EQ(runner.Convert(source, output, param, nullptr), AVERROR_EXIT);
    const Clock::time_point ended = Clock::now();
    ASSERT_TRUE(listener.Stopped()) << "the source was never opened";
    EXPECT_LT(ended - listener.StoppedAt(), fhtest::Scaled(1000ms));
    // One read may have been under way when the stop came.
    EXPECT_LE(listener.ReadsAfterTheStop(), 1);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A stop that comes while the output is written: the write in hand and every
// later one give up, so a stopped run adds nothing more to its file.
TEST(RunStop, AStoppedMuxerWritesNoMore) {
    struct Stop final : MCIoStop {
        bool IoStopRequested() override { return stopped; }
        bool stopped = false;
    };
    fhtest::TempDir dir;
    const std::string output = dir.File("out.bin");
    Stop stop;
    MCMuxerBase muxer(&stop);
    ASSERT_EQ(muxer.InitOutputFmt(output.c_str(), "data"), 0);
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    ASSERT_NE(parameters, nullptr);
    parameters->codec_type = AVMEDIA_TYPE_DATA;
    parameters->codec_id = AV_CODEC_ID_BIN_DATA;
    AVRational timeBase{1, 1000};
    ASSERT_GE(muxer.AddStream(parameters, &timeBase), 0);
    avcodec_parameters_free(&parameters);
    ASSERT_EQ(muxer.WriteHead(nullptr), 0);

    stop.stopped = true;
    int result = 0;
    // Far more than FFmpeg's buffer holds: the writes must reach the file.
    for (int64_t i = 0; i < 256 && result == 0; ++i) {
        AVPacket* packet = av_packet_alloc();
        ASSERT_NE(packet, nullptr);
        ASSERT_EQ(av_new_packet(packet, 64 * 1024), 0);
        packet->pts = packet->dts = i;
        packet->stream_index = 0;
        result = muxer.WritePacket(packet);
        av_packet_free(&packet);
    }
    EXPECT_EQ(result, AVERROR_EXIT);
    EXPECT_LT(std::filesystem::file_size(output), 256u * 64 * 1024 / 2);
}

}  // namespace
