#pragma once

// What the end-to-end conversion tests need around MCTaskRunner: the
// application's conversion parameters, a listener that records every report,
// and a reader that takes an output apart with FFmpeg.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/task_runner.h"

namespace e2e {

// One row of the application's compression list.
struct AppRow {
    int method = 1;           // 0 fast, 1 balanced, 2 small
    bool hardware = false;    // the row's hardware switch
    int level = 50;           // compression level, 0..100
    int64_t videoKbps = 600;  // the row's video bit rate
};

// The facts of a source the application reads before it converts.
struct SourceFacts {
    double fps = 0;        // guessed frame rate of the best video stream; 0 without video
    double audioKbps = 0;  // bit rate of the best audio stream; 0 when unknown
    bool hasSubtitle = false;
    double duration = 0;  // seconds
};
SourceFacts ReadSource(const std::string& path);

// The share of frames the application keeps at a compression level.
double AppFrameRateFactor(double fps, int level);

// MCConvertParam exactly as the compression job fills it for this source.
MCConvertParam AppParam(const std::string& source, const AppRow& row);

struct Report {
    bool write = false;
    int64_t done = 0;
    int64_t total = 0;
};

class RecordingListener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) override;
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override;
    void OnMergeStep(int, int) override {}

    // Answers each report (true asks for a stop); none: false.
    std::function<bool(const Report&)> onReport;
    std::vector<Report> reports;

private:
    bool Add(const Report& report);
};

struct PacketFacts {
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    int64_t duration = 0;
    std::string data;
};

struct StreamFacts {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};  // average frame rate
    double rotation = 0;         // degrees of the display matrix, 0 without one
    std::vector<PacketFacts> packets;
    // With decoding asked for: decoded pictures, and how many showed the same
    // picture as the one before them.
    int decodedFrames = 0;
    int repeatedPictures = 0;

    double StartSeconds() const;
    // End of the last packet (pts + duration), in seconds.
    double EndSeconds() const;
    // There are packets, each has a timestamp, the decoding timestamps
    // strictly increase and no two packets share a presentation timestamp.
    bool TimestampsStrictlyIncrease() const;
    // The x264 settings text of the first packet ("" when there is none).
    std::string X264Settings() const;
};

struct MediaFacts {
    bool opened = false;
    std::string format;
    double duration = 0;  // seconds
    std::vector<StreamFacts> streams;

    int Count(AVMediaType type) const;
    // The first stream of the kind; a default when there is none.
    const StreamFacts& First(AVMediaType type) const;
};

// Reads every packet of the file. decodeVideo also decodes the first video
// stream and compares consecutive pictures.
MediaFacts ReadMedia(const std::string& path, bool decodeVideo = false);

// The luma plane of one decoded picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;  // width * height, row by row
};

// The first picture of the first video stream shown at or after seconds
// (stream time); an empty picture when there is none.
Picture PictureAt(const std::string& path, double seconds);

// Decodes the best stream of the kind and hands every frame to take, with its
// stream, until take returns false. False when the file cannot be decoded.
bool DecodeEach(const std::string& path, AVMediaType kind,
                const std::function<bool(AVFrame* frame, const AVStream* stream)>& take);

// Mean absolute luma difference over the rectangle (whole pictures by
// default); 255 when the sizes differ.
double MeanDifference(const Picture& a, const Picture& b, int left = 0, int top = 0, int width = -1,
                      int height = -1);

// A tmpfs mounted on a fresh folder for the test's lifetime; mounted() is
// false where mounting is not allowed.
class TmpfsMount {
public:
    TmpfsMount(const std::string& folder, const std::string& options, bool readOnly);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// The message the engine's error table has for a code.
std::string MessageOf(int code);

}  // namespace e2e
