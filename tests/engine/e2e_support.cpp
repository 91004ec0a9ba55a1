/*
 * Gathers facts about media files through FFmpeg for the end-to-end conversion tests. ReadSource
 * reads what the application reads before converting, and AppParam turns those facts plus a
 * compression row into an MCConvertParam. ReadMedia copies every packet into per-stream
 * StreamFacts and can feed the first video stream to a PictureCounter that counts repeated
 * pictures. DecodeEach drives decoding of one stream; PictureAt and MeanDifference build luma
 * comparisons on top of it. RecordingListener keeps every progress report, TmpfsMount mounts a
 * tmpfs for a test's lifetime, and OpenInput is shared by all the readers.
 */
#include "e2e_support.h"

#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "engine/av_ptr.h"
#include "engine/format_queries.h"

namespace e2e {

namespace {

using InputPtr = MCInputFormatPtr;

// Returns null when either opening or stream probing fails. The context goes to InputPtr before
// probing, so the probe-failure return drops it through that owner.
InputPtr OpenInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    // "file:" keeps a name with a colon from being taken for a protocol.
    const std::string url = "file:" + path;
    if (avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0) return nullptr;
    InputPtr input(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    return input;
}

// Unset timestamps count as 0 seconds; for example, ts 180000 at 1/90000 gives 2.0.
double Seconds(int64_t ts, AVRational timeBase) {
    return ts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ts) * av_q2d(timeBase);
}

// The visible luma of a picture.
std::vector<uint8_t> Luma(const AVFrame* frame) {
    // Copies only width bytes from each row and skips the linesize padding, so a 4-pixel row
    // stored with linesize 64 adds 4 bytes. Plane 0 is read as one byte per pixel.
    std::vector<uint8_t> luma;
    luma.reserve(static_cast<size_t>(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        luma.insert(luma.end(), row, row + frame->width);
    }
    return luma;
}

// A repeated picture comes out of a lossy encoder (nearly) unchanged; two
// moments of the moving test pattern differ by far more.
bool SamePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Different sizes or an empty picture never count as the same.
    if (a.size() != b.size() || a.empty()) return false;
    int64_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    // The mean absolute difference per pixel must be under 0.5; for example, 100 pixels with a
    // total difference of 40 give 0.4 and count as a repeat.
    return static_cast<double>(difference) / static_cast<double>(a.size()) < 0.5;
}

// Decodes one stream and compares each picture with the one before it. If no decoder is found or
// opening fails, context_ stays empty and Decode does nothing.
class PictureCounter {
public:
    explicit PictureCounter(const AVStream* stream) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return;
        context_.reset(avcodec_alloc_context3(codec));
        if (!context_ || avcodec_parameters_to_context(context_.get(), stream->codecpar) < 0 ||
            avcodec_open2(context_.get(), codec, nullptr) < 0) {
            context_.reset();
        }
        frame_.reset(av_frame_alloc());
    }

    // A null packet drains the decoder's buffered pictures. A packet the decoder refuses is
    // dropped and no frames are received for it.
    void Decode(const AVPacket* packet, StreamFacts* facts) {
        if (!context_) return;
        if (avcodec_send_packet(context_.get(), packet) < 0) return;
        while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
            std::vector<uint8_t> luma = Luma(frame_.get());
            // decodedFrames doubles as "a previous picture exists", because lastLuma_ is still
            // empty before the first frame.
            if (facts->decodedFrames > 0 && SamePicture(luma, lastLuma_)) ++facts->repeatedPictures;
            lastLuma_ = std::move(luma);
            ++facts->decodedFrames;
            av_frame_unref(frame_.get());
        }
    }

private:
    MCCodecContextPtr context_;
    MCFramePtr frame_;
    std::vector<uint8_t> lastLuma_;
};

}  // namespace

SourceFacts ReadSource(const std::string& path) {
    SourceFacts facts;
    InputPtr input = OpenInput(path);
    // On open failure every fact keeps its default.
    if (!input) return facts;
    // input->duration is in AV_TIME_BASE units; an unknown or non-positive value gives 0 seconds.
    facts.duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        AVStream* stream = input->streams[video];
        facts.fps = av_q2d(av_guess_frame_rate(input.get(), stream, nullptr));
    }
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // bit_rate is in bits per second, so 128000 becomes 128 kbps. An unknown rate of 0 stays 0.
    if (audio >= 0) facts.audioKbps = input->streams[audio]->codecpar->bit_rate / 1000.0;
    facts.hasSubtitle =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0) >= 0;
    return facts;
}

double AppFrameRateFactor(double fps, int level) {
    // The first 15 fps are always kept and the rest is scaled by level percent. At 30 fps and
    // level 50: (15 + 15 × 0.5) / 30 = 0.75. Level 100 gives 1.0, level 0 gives 0.5, and 15 fps or
    // less (including 0 without video) gives 1.0.
    return fps > 15 ? (15 + (fps - 15) * level / 100.0) / fps : 1.0;
}

MCConvertParam AppParam(const std::string& source, const AppRow& row) {
    // Opens and probes the source on each call.
    const SourceFacts facts = ReadSource(source);
    MCConvertParam param;
    param.keepSubtitle = facts.hasSubtitle;
    param.frameRateFactor = AppFrameRateFactor(facts.fps, row.level);
    param.useHwEncoder = row.hardware;
    // The row holds kbps and the parameter takes bits per second.
    param.videoBitRate = row.videoKbps * 1000;
    // This value stays in kbps: an unknown rate gives 128, 96 stays 96, and 192 is capped at 128.
    param.audioBitRate = facts.audioKbps > 0 ? std::min(facts.audioKbps, 128.0) : 128.0;
    param.sampleRate = 44100;
    param.progressInterval = 10;
    param.allowStreamCopy = false;
    param.quality = 0;
    param.codecIds[AVMEDIA_TYPE_VIDEO] = FindEncoderId("libx264");
    // Method 0 is fast and 2 is small; 1 and every other value take the medium preset.
    switch (row.method) {
        case 0:
            param.videoOptions = {{"preset", "veryfast"}, {"tune", "zerolatency"}};
            break;
        case 2:
            param.videoOptions = {{"preset", "veryslow"}, {"tune", "film"}};
            break;
        default:
            param.videoOptions = {{"preset", "medium"}};
            break;
    }
    return param;
}

bool RecordingListener::OnReadProgress(const std::wstring&, int64_t done, int64_t total) {
    return Add({false, done, total});
}

bool RecordingListener::OnProgress(const std::wstring&, int64_t done, int64_t total) {
    return Add({true, done, total});
}

// The report is recorded before the callback is asked, so a report that requests a stop is still
// kept.
bool RecordingListener::Add(const Report& report) {
    reports.push_back(report);
    return onReport ? onReport(report) : false;
}

namespace {

// The presentation time of a packet; its decoding time in containers that
// store no other.
int64_t TimeOf(const PacketFacts& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

// Takes the smallest timestamp rather than the first packet's, because packets may arrive out of
// presentation order. Packets without a timestamp are skipped, and with none at all the result is
// 0.
double StreamFacts::StartSeconds() const {
    int64_t first = INT64_MAX;
    for (const PacketFacts& packet : packets) {
        if (TimeOf(packet) != AV_NOPTS_VALUE) first = std::min(first, TimeOf(packet));
    }
    return first == INT64_MAX ? 0.0 : Seconds(first, timeBase);
}

double StreamFacts::EndSeconds() const {
    int64_t end = INT64_MIN;
    for (const PacketFacts& packet : packets) {
        // For example, pts 900 with duration 100 at 1/1000 ends at 1.0 s. Where only dts exists,
        // TimeOf makes it the start.
        if (TimeOf(packet) != AV_NOPTS_VALUE) end = std::max(end, TimeOf(packet) + packet.duration);
    }
    return end == INT64_MIN ? 0.0 : Seconds(end, timeBase);
}

bool StreamFacts::TimestampsStrictlyIncrease() const {
    // Containers store what they have: AVI only decoding times, Matroska
    // only presentation times (FFmpeg guesses the rest, or leaves it unset).
    std::set<int64_t> seen;
    // Decoding times are compared only where present. Presentation times may legitimately come out
    // of order, so for them only duplicates fail, tracked in seen.
    int64_t lastDts = INT64_MIN;
    for (const PacketFacts& packet : packets) {
        if (TimeOf(packet) == AV_NOPTS_VALUE) return false;
        if (packet.dts != AV_NOPTS_VALUE) {
            if (packet.dts <= lastDts) return false;
            lastDts = packet.dts;
        }
        if (packet.pts != AV_NOPTS_VALUE && !seen.insert(packet.pts).second) return false;
    }
    // A stream without packets does not pass.
    return !packets.empty();
}

// Takes the text from "x264 - core" up to the next NUL, or to the end of the packet data when
// there is none.
std::string StreamFacts::X264Settings() const {
    if (packets.empty()) return {};
    const std::string& data = packets.front().data;
    const size_t start = data.find("x264 - core");
    if (start == std::string::npos) return {};
    const size_t end = data.find('\0', start);
    return data.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int MediaFacts::Count(AVMediaType type) const {
    return static_cast<int>(std::count_if(streams.begin(), streams.end(),
                                          [type](const StreamFacts& s) { return s.type == type; }));
}

const StreamFacts& MediaFacts::First(AVMediaType type) const {
    // A static default is returned so the caller always gets a valid reference. Its type is
    // AVMEDIA_TYPE_UNKNOWN and it has no packets.
    static const StreamFacts kNone;
    for (const StreamFacts& stream : streams) {
        if (stream.type == type) return stream;
    }
    return kNone;
}

MediaFacts ReadMedia(const std::string& path, bool decodeVideo) {
    MediaFacts facts;
    InputPtr input = OpenInput(path);
    if (!input) return facts;
    facts.opened = true;
    facts.format = input->iformat->name;
    facts.duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
    int firstVideo = -1;
    // Streams are appended in index order, so facts.streams[i] matches the packet stream_index
    // used below.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        StreamFacts s;
        s.type = parameters->codec_type;
        s.codec = avcodec_get_name(parameters->codec_id);
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
            // An unknown pixel format leaves the name empty.
            s.pixelFormat = name != nullptr ? name : "";
            if (firstVideo < 0) firstVideo = static_cast<int>(i);
        }
        s.width = parameters->width;
        s.height = parameters->height;
        s.sampleRate = parameters->sample_rate;
        s.channels = parameters->ch_layout.nb_channels;
        s.bitRate = parameters->bit_rate;
        s.timeBase = stream->time_base;
        s.frameRate = stream->avg_frame_rate;
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (matrix != nullptr) {
            // The rotation is negated and then shifted into 0..360. For example, a matrix reading
            // 90 gives -90, which becomes 270, while -90 becomes 90.
            s.rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (s.rotation < 0) s.rotation += 360;
        }
        facts.streams.push_back(std::move(s));
    }

    std::unique_ptr<PictureCounter> counter;
    // Decoding happens only when asked for and when a video stream exists.
    if (decodeVideo && firstVideo >= 0) {
        counter = std::make_unique<PictureCounter>(input->streams[firstVideo]);
    }
    MCPacketPtr packet(av_packet_alloc());
    // Every packet of every stream is copied, payload included.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        StreamFacts& stream = facts.streams[packet->stream_index];
        PacketFacts p;
        p.pts = packet->pts;
        p.dts = packet->dts;
        p.duration = packet->duration;
        p.data.assign(reinterpret_cast<const char*>(packet->data), packet->size);
        stream.packets.push_back(std::move(p));
        // Only packets of the first video stream are decoded, and they are counted into that
        // stream's facts.
        if (counter && packet->stream_index == firstVideo) counter->Decode(packet.get(), &stream);
        av_packet_unref(packet.get());
    }
    // The null packet flushes the pictures still held by the decoder into the counts.
    if (counter) counter->Decode(nullptr, &facts.streams[firstVideo]);
    return facts;
}

bool DecodeEach(const std::string& path, AVMediaType kind,
                const std::function<bool(AVFrame* frame, const AVStream* stream)>& take) {
    InputPtr input = OpenInput(path);
    if (!input) return false;
    const int index = av_find_best_stream(input.get(), kind, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    MCCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        return false;
    }
    MCPacketPtr packet(av_packet_alloc());
    MCFramePtr frame(av_frame_alloc());
    bool ended = false;
    // At end of file a null packet is sent to drain the decoder and the loop ends after receiving.
    // Packets of other streams leave sent at 0 and just retry receiving.
    while (!ended) {
        int sent = 0;
        if (av_read_frame(input.get(), packet.get()) < 0) {
            sent = avcodec_send_packet(context.get(), nullptr);
            ended = true;
        } else if (packet->stream_index == index) {
            sent = avcodec_send_packet(context.get(), packet.get());
        }
        av_packet_unref(packet.get());
        // A packet the decoder refused is skipped without receiving. After the end, draining still
        // happens.
        if (sent < 0 && !ended) continue;
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const bool more = take(frame.get(), stream);
            av_frame_unref(frame.get());
            // Stopping early through take still counts as success; false comes only from setup
            // failures.
            if (!more) return true;
        }
    }
    return true;
}

Picture PictureAt(const std::string& path, double seconds) {
    Picture picture;
    DecodeEach(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* frame, const AVStream* stream) {
        const double time = Seconds(frame->best_effort_timestamp, stream->time_base);
        // The 1e-6 slack lets a frame whose time computes to 1.9999999 count for a request of 2.0.
        // Frames without a timestamp are read as 0 s.
        if (time + 1e-6 < seconds) return true;
        picture.width = frame->width;
        picture.height = frame->height;
        picture.luma = Luma(frame);
        return false;
    });
    return picture;
}

double MeanDifference(const Picture& a, const Picture& b, int left, int top, int width,
                      int height) {
    // 255 is the largest possible mean for 8-bit luma, so mismatched or empty pictures compare as
    // fully different.
    if (a.width != b.width || a.height != b.height || a.luma.empty()) return 255;
    // A negative size runs to the right or bottom edge; for example, with a width of 640 and left
    // 600, width -1 gives 40 columns.
    if (width < 0) width = a.width - left;
    if (height < 0) height = a.height - top;
    int64_t difference = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const size_t i = static_cast<size_t>(y) * a.width + x;
            difference += a.luma[i] > b.luma[i] ? a.luma[i] - b.luma[i] : b.luma[i] - a.luma[i];
        }
    }
    // Divides the summed differences by the rectangle's pixel count.
    return static_cast<double>(difference) / (static_cast<double>(width) * height);
}

TmpfsMount::TmpfsMount(const std::string& folder, const std::string& options, bool readOnly)
    : folder_(folder) {
    std::error_code ignored;
    // Directory errors are ignored; a failure then shows up as a failed mount.
    std::filesystem::create_directories(folder_, ignored);
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    // Mounting needs privileges, so without them mounted_ stays false and tests can check
    // mounted().
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH detaches the mount even while files in it are still open. Only a mount this
    // object made is undone.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

std::string MessageOf(int code) {
    // A fresh MCError is filled through the engine's SetMCError and its message is returned.
    MCError record;
    SetMCError(&record, code, nullptr);
    return record.message;
}

}  // namespace e2e
