// The bilibili cache importer: cache folders are built here from fragmented
// MP4 bodies that the ffmpeg program makes from lavfi sources, each body
// behind the 9-byte prefix the client writes.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/av_ptr.h"
#include "engine/cache_import/bili_demuxer.h"
#include "engine/cache_import/bili_download_dir.h"
#include "engine/cache_import/bili_parser.h"
#include "platform/utf.h"
#include "support/test_media.h"

// Declared for posix_spawnp, so ffmpeg starts with the test process's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The cid that the default .videoInfo names and that the default stream file names start with.
constexpr const char* kCid = "123456";

// ---------------------------------------------------------------- bodies

enum class Body {
    Video,       // H.264 only, 1 s, 25 fps, B-frames
    Audio,       // AAC only, 1 s
    VideoAudio,  // H.264 then AAC in one file
    AudioVideo,  // AAC then H.264 in one file
    LongVideo,   // H.264 only, 14 s, 5 fps
    LongAudio,   // AAC only, 14 s
    Junk,        // not media at all
    Empty,       // no bytes
};

// Runs the ffmpeg program found on PATH with quiet, non-interactive, overwrite flags ahead of
// args, and waits for it. The result is true only for a normal exit with status 0; a failed spawn,
// a failed wait or a signal gives false.
bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ffmpeg",    "-nostdin", "-hide_banner",
                                    "-loglevel", "error",    "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which stay alive until the child has been waited for;
    // the list must end with a null pointer.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A lavfi test pattern of seconds * rate frames: 1 s at 25 fps gives the 25 pictures the demuxer
// test counts, 14 s at 5 fps gives 70.
std::vector<std::string> VideoInput(int seconds, int rate) {
    return {"-f", "lavfi", "-i",
            "testsrc=size=160x120:rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(seconds)};
}

std::vector<std::string> AudioInput(int seconds) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds)};
}

// Fragmented MP4, as the client's DASH downloads are.
std::vector<std::string> Encoders() {
    // Two B-frames make decode order differ from presentation order, and -g 10 puts a keyframe,
    // and with frag_keyframe a new fragment, at most every 10 pictures. -f mp4 is needed because
    // body paths have no extension.
    return {"-c:v",      "libx264",
            "-preset",   "veryfast",
            "-bf",       "2",
            "-g",        "10",
            "-pix_fmt",  "yuv420p",
            "-c:a",      "aac",
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
            "-f",        "mp4"};
}

// Concatenates argument groups in the given order; ffmpeg needs inputs first, then output options,
// then the output path last.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Bodies are made once per test process, on first use.
class BodyStore {
public:
    // Each body is made at most once: the path is cached in paths_ on the first request even when
    // ffmpeg failed, so a failure is reported once and never retried. The file is named after the
    // enum's number inside the store's own temporary folder.
    const std::string& Get(Body body) {
        const auto found = paths_.find(body);
        if (found != paths_.end()) return found->second;
        const std::string path = dir_.File("body" + std::to_string(static_cast<int>(body)));
        bool made = true;
        switch (body) {
            case Body::Video:
                made = RunFfmpeg(Join({VideoInput(1, 25), {"-an"}, Encoders(), {path}}));
                break;
            case Body::Audio:
                made = RunFfmpeg(Join({AudioInput(1), {"-vn"}, Encoders(), {path}}));
                break;
            case Body::VideoAudio:
                // The -map order decides stream order: VideoAudio puts video at stream 0,
                // AudioVideo puts the audio there.
                made = RunFfmpeg(Join({VideoInput(1, 25),
                                       AudioInput(1),
                                       {"-map", "0:v", "-map", "1:a"},
                                       Encoders(),
                                       {path}}));
                break;
            case Body::AudioVideo:
                made = RunFfmpeg(Join({VideoInput(1, 25),
                                       AudioInput(1),
                                       {"-map", "1:a", "-map", "0:v"},
                                       Encoders(),
                                       {path}}));
                break;
            case Body::LongVideo:
                made = RunFfmpeg(Join({VideoInput(14, 5), {"-an"}, Encoders(), {path}}));
                break;
            case Body::LongAudio:
                made = RunFfmpeg(Join({AudioInput(14), {"-vn"}, Encoders(), {path}}));
                break;
            case Body::Junk:
                std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
                break;
            case Body::Empty:
                // Creates a zero-byte file, so a stream file built from it holds only its prefix.
                std::ofstream(path, std::ios::binary).flush();
                break;
        }
        EXPECT_TRUE(made) << "ffmpeg could not make body " << static_cast<int>(body);
        return paths_.emplace(body, path).first->second;
    }

private:
    // Lives as long as the store, a function-local static, so the bodies stay on disk for the
    // whole test process.
    fhtest::TempDir dir_;
    std::map<Body, std::string> paths_;
};

BodyStore& Bodies() {
    static BodyStore store;
    return store;
}

// Returns the whole file as raw bytes, or an empty string when it cannot be opened; the extra
// parentheses keep the line from parsing as a function declaration.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- folders

struct M4s {
    std::string name;
    Body body;
    // Nine characters, the length of the prefix written before each body.
    std::string prefix = "000000000";
};

// The JSON follows a comment line. sizes is pasted in unquoted, so a caller can pass a number or
// quoted text; loaded and total are equal here, a finished download.
std::string Info(const std::string& cid, const std::string& sizes = "5000") {
    return "// written by the client\n{\"title\": \"测试 video\", \"cid\": " + cid +
           ", \"loadedSize\": " + sizes + ", \"totalSize\": " + sizes + "}";
}

// One video and one audio file whose names start with the cid.
const std::vector<M4s> kPair = {{std::string(kCid) + "-1-30080.m4s", Body::Video},
                                {std::string(kCid) + "-1-30280.m4s", Body::Audio}};

struct FolderSpec {
    std::string info = Info(kCid);
    std::vector<M4s> files = kPair;
    std::string folderName = "download";
    // When true, .videoInfo is made a directory instead of a file.
    bool infoIsFolder = false;
};

// Writes the cache folder under root; returns the folder.
std::string MakeBiliFolder(const fs::path& root, const FolderSpec& spec) {
    const fs::path folder = root / spec.folderName;
    fs::create_directories(folder);
    // An empty info string leaves .videoInfo out entirely.
    if (spec.infoIsFolder) {
        fs::create_directory(folder / ".videoInfo");
    } else if (!spec.info.empty()) {
        std::ofstream(folder / ".videoInfo", std::ios::binary) << spec.info;
    }
    for (const M4s& file : spec.files) {
        std::ofstream out(folder / file.name, std::ios::binary);
        // Each stream file is its prefix followed by the unchanged body bytes.
        out << file.prefix << ReadAll(Bodies().Get(file.body));
    }
    return folder.string();
}

std::wstring Wide(const std::string& path) {
    return platform::Utf8ToWide(path);
}

// ---------------------------------------------------------------- reading back

struct StreamReport {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int packets = 0;
    int frames = 0;  // decoded (video only)
    double seconds = 0;
};

// Every stream of a file: packets counted, video decoded, duration from the
// timestamps.
std::vector<StreamReport> ReadStreams(const std::string& path) {
    std::vector<StreamReport> reports;
    AVFormatContext* context = nullptr;
    // A file that cannot be opened yields an empty list, which callers see as zero streams.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return reports;
    avformat_find_stream_info(context, nullptr);
    // Only video streams get a decoder; one that cannot be opened is reset, so its frame count
    // stays 0 while its packets are still counted.
    std::vector<MCCodecContextPtr> decoders(context->nb_streams);
    std::vector<int64_t> first(context->nb_streams, AV_NOPTS_VALUE);
    std::vector<int64_t> last(context->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        reports.push_back({parameters->codec_type, parameters->codec_id, 0, 0, 0});
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoders[i].reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoders[i].get(), parameters);
        if (avcodec_open2(decoders[i].get(), codec, nullptr) < 0) decoders[i].reset();
    }
    MCPacketPtr packet(av_packet_alloc());
    MCFramePtr frame(av_frame_alloc());
    // Pulls every frame the decoder has ready for that stream, counting and releasing each.
    const auto drain = [&](unsigned index) {
        while (avcodec_receive_frame(decoders[index].get(), frame.get()) == 0) {
            ++reports[index].frames;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(context, packet.get()) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        StreamReport& report = reports[index];
        ++report.packets;
        // Duration spans the smallest pts to the largest pts + duration, since B-frames make pts
        // arrive out of order; for example 25 pictures of 512 ticks in a 1/12800 time base span
        // 12800 ticks, 1.0 s.
        if (packet->pts != AV_NOPTS_VALUE) {
            const int64_t end = packet->pts + packet->duration;
            if (first[index] == AV_NOPTS_VALUE || packet->pts < first[index])
                first[index] = packet->pts;
            if (last[index] == AV_NOPTS_VALUE || end > last[index]) last[index] = end;
        }
        if (decoders[index]) {
            // Each packet must be accepted; the frames ready after it are drained at once, before
            // the next packet is sent.
            EXPECT_EQ(avcodec_send_packet(decoders[index].get(), packet.get()), 0)
                << "stream " << index << " of " << path;
            drain(index);
        }
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (decoders[i]) {
            // A null packet flushes the decoder, releasing pictures held back for B-frame
            // reordering, so frames ends as the total decoded.
            avcodec_send_packet(decoders[i].get(), nullptr);
            drain(i);
        }
        if (first[i] != AV_NOPTS_VALUE) {
            reports[i].seconds =
                static_cast<double>(last[i] - first[i]) * av_q2d(context->streams[i]->time_base);
        }
    }
    avformat_close_input(&context);
    return reports;
}

// First stream of the given type, or null when there is none.
const StreamReport* FindStream(const std::vector<StreamReport>& streams, AVMediaType type) {
    for (const StreamReport& stream : streams) {
        if (stream.type == type) return &stream;
    }
    return nullptr;
}

// ---------------------------------------------------------------- progress

class RecordingCallBack final : public IVoAnalyCallBack {
public:
    // Runs on the thread that called Convert: the report is stored first, then the optional hook
    // runs, which lets a test hold the import at that point.
    void OnProgress(int current, int total) override {
        reports.emplace_back(current, total);
        if (onReport) onReport();
    }

    std::vector<std::pair<int, int>> reports;
    std::function<void()> onReport;
};

// ---------------------------------------------------------------- valid folders

struct ValidCase {
    const char* name;
    FolderSpec spec;
    Body video;  // the body whose video must arrive
    Body audio;  // the body whose (only) audio must arrive
};

FolderSpec Spec(std::vector<M4s> files, std::string info = Info(kCid),
                std::string folderName = "download") {
    FolderSpec spec;
    spec.files = std::move(files);
    spec.info = std::move(info);
    spec.folderName = std::move(folderName);
    return spec;
}

// A std::string copy of kCid so that cid + "-v.m4s" builds a string; two character pointers cannot
// be added.
const std::string cid = kCid;

const std::vector<ValidCase>& ValidCases() {
    // What the importer must accept: sizes missing or given as equal text; an upper-case
    // extension; names that sort the audio file first; an extra .m4s without the cid; a folder
    // named after the cid; the largest 64-bit unsigned cid; any nine prefix bytes, the length
    // constructor keeping embedded zero bytes; a video file that also holds sound, in either
    // stream order; and bodies longer than the 12-s turn.
    static const std::vector<ValidCase> cases = {
        ValidCase{"Plain", FolderSpec{}, Body::Video, Body::Audio},
        ValidCase{"SizesAbsent", Spec(kPair, "{\"title\": \"t\", \"cid\": 123456}"), Body::Video,
                  Body::Audio},
        ValidCase{"SizesAsText",
                  Spec(kPair,
                       "{\"title\":\"t\",\"cid\":123456,\"loadedSize\":\"77\","
                       "\"totalSize\":\"77\"}"),
                  Body::Video, Body::Audio},
        ValidCase{"UpperCaseExtension",
                  Spec({{cid + "-v.M4S", Body::Video}, {cid + "-a.m4S", Body::Audio}}), Body::Video,
                  Body::Audio},
        ValidCase{"AudioFileFirstByName",
                  Spec({{"a" + cid + ".m4s", Body::Audio}, {"b" + cid + ".m4s", Body::Video}}),
                  Body::Video, Body::Audio},
        ValidCase{"TwoOfThreeMatch",
                  Spec({{cid + "-v.m4s", Body::Video},
                        {cid + "-a.m4s", Body::Audio},
                        {"999-x.m4s", Body::Junk}}),
                  Body::Video, Body::Audio},
        ValidCase{"FolderNamedAfterCid",
                  Spec({{cid + "-v.m4s", Body::Video},
                        {cid + "-a.m4s", Body::Audio},
                        {"other.m4s", Body::Junk}},
                       Info(kCid), cid),
                  Body::Video, Body::Audio},
        ValidCase{"LargestCid",
                  Spec({{"18446744073709551615-v.m4s", Body::Video},
                        {"18446744073709551615-a.m4s", Body::Audio}},
                       Info("18446744073709551615")),
                  Body::Video, Body::Audio},
        ValidCase{"RandomPrefixBytes",
                  Spec({{cid + "-v.m4s", Body::Video,
                         std::string("\x01\xff\x00\x7f"
                                     "abc\n\r",
                                     9)},
                        {cid + "-a.m4s", Body::Audio, std::string("ftypisom\0", 9)}}),
                  Body::Video, Body::Audio},
        // Video files that carry sound too: only their picture is taken.
        ValidCase{"VideoFileWithSound",
                  Spec({{cid + "-v.m4s", Body::VideoAudio}, {cid + "-a.m4s", Body::Audio}}),
                  Body::VideoAudio, Body::Audio},
        ValidCase{"VideoFileWithSoundFirst",
                  Spec({{cid + "-v.m4s", Body::AudioVideo}, {cid + "-a.m4s", Body::Audio}}),
                  Body::AudioVideo, Body::Audio},
        // Past the 12-s turn the files alternate packet by packet.
        ValidCase{"LongerThanTurn",
                  Spec({{cid + "-v.m4s", Body::LongVideo}, {cid + "-a.m4s", Body::LongAudio}}),
                  Body::LongVideo, Body::LongAudio}};
    return cases;
}

// Each valid folder becomes an mp4 holding exactly the chosen video stream
// and the audio-only file's stream.
TEST(BiliImportTest, ValidFoldersImportVideoAndAudio) {
    // Every case runs in its own temporary folder; failures use ADD_FAILURE and continue so one
    // bad case does not hide the rest.
    for (const ValidCase& param : ValidCases()) {
        SCOPED_TRACE(param.name);
        fhtest::TempDir dir;
        const std::string folder = MakeBiliFolder(dir.path(), param.spec);
        const std::string dst = dir.File("work.analy");
        BiliParser parser;
        // The source is the folder path with .bilibili appended; another test passes the bare
        // folder.
        if (!parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str())) {
            ADD_FAILURE() << "refused";
            continue;
        }

        const std::vector<StreamReport> output = ReadStreams(dst);
        // Expectations come from reading the bodies directly, without prefix, so packet counts and
        // durations need no fixed numbers.
        const std::vector<StreamReport> videoSource = ReadStreams(Bodies().Get(param.video));
        const std::vector<StreamReport> audioSource = ReadStreams(Bodies().Get(param.audio));
        const StreamReport* video = FindStream(videoSource, AVMEDIA_TYPE_VIDEO);
        const StreamReport* audio = FindStream(audioSource, AVMEDIA_TYPE_AUDIO);
        // Checked before output[0], output[1], video and audio are used.
        if (output.size() != 2 || video == nullptr || audio == nullptr) {
            ADD_FAILURE() << output.size() << " output streams";
            continue;
        }
        // Output order is video then audio; the video keeps every packet and decodes to the same
        // number of pictures, and both durations agree within 0.05 s.
        EXPECT_EQ(output[0].type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(output[1].type, AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(output[0].codec, AV_CODEC_ID_H264);
        EXPECT_EQ(output[0].packets, video->packets);
        EXPECT_EQ(output[0].frames, video->frames);
        EXPECT_NEAR(output[0].seconds, video->seconds, 0.05);
        EXPECT_EQ(output[1].codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(output[1].packets, audio->packets);
        EXPECT_NEAR(output[1].seconds, audio->seconds, 0.05);
    }
}

// The sound track comes from the file without video, even when the video
// file carries sound of its own.
TEST(BiliImportTest, VideoFileSoundStaysOut) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(
        dir.path(), Spec({{cid + "-v.m4s", Body::VideoAudio}, {cid + "-a.m4s", Body::LongAudio}}));
    const std::string dst = dir.File("out.mp4");
    BiliParser parser;
    ASSERT_TRUE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
    const std::vector<StreamReport> output = ReadStreams(dst);
    const std::vector<StreamReport> source = ReadStreams(Bodies().Get(Body::VideoAudio));
    const std::vector<StreamReport> sound = ReadStreams(Bodies().Get(Body::LongAudio));
    ASSERT_EQ(output.size(), 2U);
    ASSERT_EQ(source.size(), 2U);
    // source[0] is the video stream of the VideoAudio body, which maps video first.
    EXPECT_EQ(output[0].packets, source[0].packets);
    EXPECT_EQ(output[1].packets, sound[0].packets);
    // About 14 s: the sound is the long audio-only file, not the 1-s sound inside the video file.
    EXPECT_NEAR(output[1].seconds, 14.0, 0.1);
}

TEST(BiliImportTest, SourceWithoutExtensionIsTheFolder) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(dir.path(), FolderSpec{});
    const std::string dst = dir.File("out.mp4");
    BiliParser parser;
    // Without the suffix the path is taken as the folder itself.
    EXPECT_TRUE(parser.Convert(Wide(folder).c_str(), Wide(dst).c_str()));
    EXPECT_EQ(ReadStreams(dst).size(), 2U);
}

// ---------------------------------------------------------------- invalid folders

struct InvalidCase {
    const char* name;
    FolderSpec spec;
    bool itemValid = false;  // the folder passes ReadVideoInfo; the media fail later
};

// Keeps the default two stream files and changes only the info text.
FolderSpec WithInfo(std::string info) {
    FolderSpec spec;
    spec.info = std::move(info);
    return spec;
}

// Depth 5000 gives 5000 '[' then 5000 ']', an array nested 5000 levels deep in 10000 characters.
std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

const std::vector<InvalidCase>& InvalidCases() {
    // The cases through CidOnlyInFolderName fail ReadVideoInfo: no info file or a directory in its
    // place; loaded below total or one size alone; sizes of different types, even 1000.0 against
    // "1000"; a missing, empty or non-string title; a cid that is missing, zero, negative,
    // fractional or not a number; a non-object root; broken or very deep JSON; one or three
    // matching stream files. The rest set itemValid and fail only in Convert, because no .m4s
    // exists or the two hold the wrong media.
    static const std::vector<InvalidCase> cases = {
        InvalidCase{"NoVideoInfo", WithInfo("")},
        InvalidCase{"VideoInfoIsFolder",
                    [] {
                        FolderSpec spec;
                        spec.infoIsFolder = true;
                        return spec;
                    }()},
        InvalidCase{"DownloadIncomplete",
                    WithInfo("{\"title\":\"t\",\"cid\":123456,\"loadedSize\":1000,"
                             "\"totalSize\":2000}")},
        InvalidCase{"OnlyOneSizeGiven",
                    WithInfo("{\"title\":\"t\",\"cid\":123456,\"totalSize\":2000}")},
        InvalidCase{"SizeNumberAgainstText",
                    WithInfo("{\"title\":\"t\",\"cid\":123456,\"loadedSize\":1000.0,"
                             "\"totalSize\":\"1000\"}")},
        InvalidCase{"EmptyTitle", WithInfo("{\"title\":\"\",\"cid\":123456}")},
        InvalidCase{"NoTitle", WithInfo("{\"cid\":123456}")},
        InvalidCase{"CidZero", WithInfo("{\"title\":\"t\",\"cid\":0}")},
        InvalidCase{"NoCid", WithInfo("{\"title\":\"t\"}")},
        InvalidCase{"CidNull", WithInfo("{\"title\":\"t\",\"cid\":null}")},
        InvalidCase{"CidText", WithInfo("{\"title\":\"t\",\"cid\":\"123456\"}")},
        InvalidCase{"CidNegative", WithInfo("{\"title\":\"t\",\"cid\":-123456}")},
        InvalidCase{"CidFraction", WithInfo("{\"title\":\"t\",\"cid\":123456.5}")},
        InvalidCase{"CidBool", WithInfo("{\"title\":\"t\",\"cid\":true}")},
        InvalidCase{"CidObject", WithInfo("{\"title\":\"t\",\"cid\":{\"v\":1}}")},
        InvalidCase{"TitleObject", WithInfo("{\"title\":{\"a\":1},\"cid\":123456}")},
        InvalidCase{"TitleArray", WithInfo("{\"title\":[\"t\"],\"cid\":123456}")},
        InvalidCase{
            "SizeObject",
            WithInfo("{\"title\":\"t\",\"cid\":123456,\"loadedSize\":{},\"totalSize\":{}}")},
        InvalidCase{
            "SizeArray",
            WithInfo("{\"title\":\"t\",\"cid\":123456,\"loadedSize\":[1],\"totalSize\":[1]}")},
        InvalidCase{"RootArray", WithInfo("[{\"title\":\"t\",\"cid\":123456}]")},
        InvalidCase{"RootNumber", WithInfo("123456")},
        InvalidCase{"Malformed", WithInfo("{\"title\":\"t\",\"cid\":123456")},
        InvalidCase{"DeeplyNested",
                    WithInfo("{\"title\":\"t\",\"cid\":123456,\"x\":" + Nested(5000) + "}")},
        InvalidCase{"ThreeMatch", Spec({{cid + "-v.m4s", Body::Video},
                                        {cid + "-a.m4s", Body::Audio},
                                        {cid + "-b.m4s", Body::Audio}})},
        InvalidCase{"OneMatches",
                    Spec({{cid + "-v.m4s", Body::Video}, {"999-a.m4s", Body::Audio}})},
        InvalidCase{"OtherCid",
                    Spec({{"654321-v.m4s", Body::Video}, {"654321-a.m4s", Body::Audio}})},
        // Only file names count, not the folder they lie in.
        InvalidCase{
            "CidOnlyInFolderName",
            Spec({{"video.m4s", Body::Video}, {"audio.m4s", Body::Audio}}, Info(kCid), cid)},
        InvalidCase{"NoStreamFiles", Spec({}), true},
        InvalidCase{"NoStreamFilesOnlyOthers",
                    Spec({{cid + "-v.mp4", Body::Video}, {cid + "-a.m4a", Body::Audio}}), true},
        InvalidCase{"TwoAudioFiles",
                    Spec({{cid + "-v.m4s", Body::Audio}, {cid + "-a.m4s", Body::Audio}}), true},
        InvalidCase{"TwoVideoFiles",
                    Spec({{cid + "-v.m4s", Body::Video}, {cid + "-a.m4s", Body::VideoAudio}}),
                    true},
        InvalidCase{"JunkStreamFile",
                    Spec({{cid + "-v.m4s", Body::Video}, {cid + "-a.m4s", Body::Junk}}), true},
        InvalidCase{"PrefixOnly",
                    Spec({{cid + "-v.m4s", Body::Video}, {cid + "-a.m4s", Body::Empty}}), true}};
    return cases;
}

TEST(BiliImportTest, InvalidFoldersAreRefusedWithoutOutput) {
    for (const InvalidCase& param : InvalidCases()) {
        SCOPED_TRACE(param.name);
        fhtest::TempDir dir;
        const std::string folder = MakeBiliFolder(dir.path(), param.spec);
        // ReadVideoInfo takes the folder path itself, without the .bilibili suffix.
        EXPECT_EQ(BiliParser::ReadVideoInfo(folder).valid, param.itemValid);
        const std::string dst = dir.File("work.analy");
        BiliParser parser;
        EXPECT_FALSE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
        // A refused folder must leave no output file behind.
        EXPECT_FALSE(fs::exists(dst));
    }
}

// A stream file too short to hold the prefix cannot be opened.
TEST(BiliImportTest, StreamFileShorterThanPrefixIsRefused) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(dir.path(), FolderSpec{});
    // Replaces the audio file with 5 bytes, four short of the 9-byte prefix.
    std::ofstream(fs::path(folder) / (cid + "-1-30280.m4s"), std::ios::binary | std::ios::trunc)
        << "00000";
    const std::string dst = dir.File("work.analy");
    BiliParser parser;
    EXPECT_FALSE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
    EXPECT_FALSE(fs::exists(dst));
}

// A file already at dst that the importer never opened is not its to remove.
TEST(BiliImportTest, RefusedFolderLeavesExistingDstAlone) {
    fhtest::TempDir dir;
    // The empty title makes ReadVideoInfo refuse the folder, so dst is never opened.
    const std::string folder = MakeBiliFolder(dir.path(), WithInfo("{\"title\":\"\",\"cid\":1}"));
    const std::string dst = dir.File("work.analy");
    std::ofstream(dst) << "reserved";
    BiliParser parser;
    EXPECT_FALSE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
    EXPECT_EQ(ReadAll(dst), "reserved");
}

// ---------------------------------------------------------------- progress and stop

TEST(BiliImportTest, ProgressRisesWithinOneToHundred) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(dir.path(), FolderSpec{});
    const std::string dst = dir.File("out.mp4");
    RecordingCallBack callBack;
    BiliParser parser;
    parser.SetCallBack(&callBack);
    ASSERT_TRUE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
    ASSERT_FALSE(callBack.reports.empty());
    // Starting from 1 makes a first report of 0 fail, and each later report must not fall below
    // the one before.
    int previous = 1;
    for (const auto& [current, total] : callBack.reports) {
        EXPECT_EQ(total, 100);
        EXPECT_GE(current, previous);
        EXPECT_LE(current, 100);
        previous = current;
    }
    // The last picture of a 25-frame second starts at 96 %.
    EXPECT_GE(previous, 90);
}

TEST(BiliImportTest, StopFromAnotherThreadFailsAndRemovesOutput) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(dir.path(), FolderSpec{});
    const std::string dst = dir.File("out.mp4");
    BiliParser parser;
    RecordingCallBack callBack;
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool stopped = false;
    // The stopper waits until the first progress report has set asked, then calls Stop and sets
    // stopped.
    std::thread stopper([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return asked; });
        parser.Stop();
        stopped = true;
        changed.notify_all();
    });
    // The first progress report holds the import until the stop has come.
    callBack.onReport = [&] {
        std::unique_lock lock(mutex);
        // Only the first report waits; wait releases the mutex so the stopper can take it, and the
        // import resumes only after Stop has returned.
        if (asked) return;
        asked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stopped; });
    };
    parser.SetCallBack(&callBack);
    const bool result = parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str());
    // Joined before checking, so the stop has completed whatever Convert returned.
    stopper.join();
    EXPECT_FALSE(result);
    // Exactly one report means the import ended after the stop without reporting progress again.
    EXPECT_EQ(callBack.reports.size(), 1U);
    EXPECT_FALSE(fs::exists(dst));
}

TEST(BiliImportTest, StopBeforeConvertFails) {
    fhtest::TempDir dir;
    const std::string folder = MakeBiliFolder(dir.path(), FolderSpec{});
    const std::string dst = dir.File("out.mp4");
    BiliParser parser;
    // A Stop that comes before Convert still makes it fail and write nothing.
    parser.Stop();
    EXPECT_FALSE(parser.Convert(Wide(folder + ".bilibili").c_str(), Wide(dst).c_str()));
    EXPECT_FALSE(fs::exists(dst));
}

// ---------------------------------------------------------------- reading the folder

TEST(BiliImportTest, ReadVideoInfoTakesTitleCidAndMatchingFiles) {
    fhtest::TempDir dir;
    // Only .m4s names that start with the cid count: x.m4s and the .mp4 file are left out. The
    // junk bodies do not make the item invalid.
    const std::string folder = MakeBiliFolder(dir.path(), Spec({{cid + "-2.m4s", Body::Junk},
                                                                {"x.m4s", Body::Junk},
                                                                {cid + "-1.m4s", Body::Junk},
                                                                {cid + "-3.mp4", Body::Junk}}));
    const BiliVideoItem item = BiliParser::ReadVideoInfo(folder);
    EXPECT_TRUE(item.valid);
    EXPECT_EQ(item.title, "测试 video");
    EXPECT_EQ(item.cid, 123456U);
    EXPECT_EQ(item.folder, folder);
    // Paths are the folder joined with a slash, sorted by name: -1 comes before -2 although -2 is
    // listed first.
    EXPECT_EQ(item.streamFiles, (std::vector<std::string>{folder + "/" + cid + "-1.m4s",
                                                          folder + "/" + cid + "-2.m4s"}));
}

// ---------------------------------------------------------------- demuxer

TEST(BiliDemuxerTest, HidesThePrefix) {
    fhtest::TempDir dir;
    const std::string path = dir.File("v.m4s");
    const std::string body = ReadAll(Bodies().Get(Body::Video));
    // The file is the 9-character prefix followed by the 1-s video body.
    std::ofstream(path, std::ios::binary) << "000000000" << body;
    BiliDemuxer demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
    EXPECT_EQ(demuxer.videoIndex, 0);
    // A video-only body gives video at stream 0 and a negative audio index.
    EXPECT_LT(demuxer.audioIndex, 0);
    int packets = 0;
    MCPacketPtr packet(av_packet_alloc());
    while (demuxer.GetStreamPacket(packet.get()) == 0) ++packets;
    // 25 packets: one per picture of the 1-s, 25 fps body.
    EXPECT_EQ(packets, 25);
    // Sizes and positions are those of the stream behind the prefix.
    AVIOContext* io = demuxer.FormatContext()->pb;
    // The size seen through the demuxer's I/O is the body's, 9 bytes less than the file.
    EXPECT_EQ(avio_size(io), static_cast<int64_t>(body.size()));
    // Position 4 is byte 4 of the body, file offset 13, so the four bytes read match body bytes 4
    // to 7.
    ASSERT_EQ(avio_seek(io, 4, SEEK_SET), 4);
    char type[4] = {};
    ASSERT_EQ(avio_read(io, reinterpret_cast<unsigned char*>(type), 4), 4);
    EXPECT_EQ(std::string(type, 4), body.substr(4, 4));
}

// Positions come from the stream's own bytes: one before the stream or past
// what a file position holds is refused, never computed with an overflow.
TEST(BiliDemuxerTest, SeeksOutsideTheStreamAreRefused) {
    fhtest::TempDir dir;
    const std::string path = dir.File("s.m4s");
    // 9 prefix characters then 6 data bytes, abcdef; dataSize is set by hand to those 6.
    std::ofstream(path, std::ios::binary) << "000000000abcdef";
    BiliFileSource source;
    source.file.reset(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(source.file);
    source.dataSize = 6;
    ASSERT_EQ(BiliDemuxer::SeekSource(&source, 2, SEEK_SET), 2);
    // Each case would place the position before byte 0 of the data or make offset plus the 9
    // prefix bytes overflow: INT64_MAX - 8 + 9 is INT64_MAX + 1. -3 from position 2 and -7 from
    // the end at 6 both land at -1, and 42 is no whence value.
    const struct {
        int64_t offset;
        int whence;
    } cases[] = {
        {-1, SEEK_SET},
        {INT64_MAX, SEEK_SET},
        {INT64_MAX - 8, SEEK_SET},
        {INT64_MIN, SEEK_SET},
        {-3, SEEK_CUR},
        {-7, SEEK_END},
        {0, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.whence));
        EXPECT_LT(BiliDemuxer::SeekSource(&source, c.offset, c.whence), 0);
    }
    // AVSEEK_SIZE reports the data size, not the file size.
    EXPECT_EQ(BiliDemuxer::SeekSource(&source, 0, AVSEEK_SIZE), 6);
    ASSERT_EQ(BiliDemuxer::SeekSource(&source, 1, SEEK_SET), 1);
    uint8_t byte[1] = {};
    EXPECT_EQ(BiliDemuxer::ReadSource(&source, byte, 1), 1);
    // Position 1 of the data is 'b', the second byte of abcdef, past the prefix.
    EXPECT_EQ(byte[0], 'b');
}

TEST(BiliDemuxerTest, MissingFileIsRecorded) {
    fhtest::TempDir dir;
    BiliDemuxer demuxer;
    // A missing file gives AVERROR(EINVAL) and records the method name in error.where.
    EXPECT_EQ(demuxer.InitDeMuxer(dir.File("absent.m4s").c_str(), nullptr), AVERROR(EINVAL));
    EXPECT_EQ(demuxer.error.where, "BiliDemuxer::InitDeMuxer");
}

// ---------------------------------------------------------------- download folder

struct UserDirsCase {
    const char* text;
    const char* expected;
};

TEST(BiliDownloadDirTest, VideosDirFromUserDirs) {
    // $HOME expands to the given home; comment lines, other keys and leading spaces are skipped; a
    // trailing slash is dropped; escaped quotes are unescaped; a later assignment overrides an
    // earlier one; a relative path, $HOME without a following slash, an unclosed quote, a
    // commented-out line or empty text each give an empty result.
    const UserDirsCase cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/u/Videos"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_VIDEOS_DIR=\"$HOME/Filme\"",
         "/home/u/Filme"},
        {"XDG_VIDEOS_DIR=\"/srv/media/\"\n", "/srv/media"},
        {"XDG_VIDEOS_DIR=\"$HOME/My \\\"Clips\\\"\"\n", "/home/u/My \"Clips\""},
        {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"XDG_VIDEOS_DIR=\"relative/path\"\n", ""},
        {"XDG_VIDEOS_DIR=\"$HOMEVideos\"\n", ""},
        {"XDG_VIDEOS_DIR=\"$HOME/unclosed\n", ""},
        {"#XDG_VIDEOS_DIR=\"/commented\"\n", ""},
        {"", ""},
    };
    for (const UserDirsCase& c : cases) {
        EXPECT_EQ(VideosDirFromUserDirs(c.text, "/home/u"), c.expected) << c.text;
    }
}

TEST(BiliDownloadDirTest, FollowsTheUserDirsFileElseVideos) {
    fhtest::TempDir home;
    const std::string config = home.File("conf");
    fs::create_directories(config);
    // HOME and XDG_CONFIG_HOME are set for the whole process so the lookup reads this temporary
    // home.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // With no user-dirs.dirs file the result falls back to HOME/Videos.
    EXPECT_EQ(LookUpVideosDir(), home.File("Videos"));
    std::ofstream(config + "/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/视频\"\n";
    // Writing the file changes the next result, so the lookup reads it on each call.
    EXPECT_EQ(LookUpVideosDir(), home.File("视频"));
    // The download folder is the videos folder plus /bilibili, returned as a wide string.
    EXPECT_EQ(GetBiliDownloadDir(), platform::Utf8ToWide(home.File("视频") + "/bilibili"));
}

}  // namespace
