#include "engine/cache_import/bili_parser.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

#include "engine/av_ptr.h"
#include "engine/cache_import/bili_demuxer.h"
#include "engine/io/muxer.h"
#include "platform/safe_json.h"
#include "platform/utf.h"

namespace fs = std::filesystem;

namespace {

// The source path without its extension; a path whose last component has no
// "." is the folder itself.
std::string FolderOfSource(const std::string& source) {
    const size_t dot = source.rfind('.');
    const size_t slash = source.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source;
    return source.substr(0, dot);
}

// A member read as text: numbers as their text, absent or null as empty.
// False for objects and arrays, which have no text form.
bool MemberText(const Json::Value& root, const char* name, std::string* text) {
    const Json::Value* member = root.find(name, name + std::strlen(name));
    text->clear();
    if (member == nullptr || member->isNull()) return true;
    if (member->isObject() || member->isArray()) return false;
    *text = member->asString();
    return true;
}

// "cid": a non-negative integer; absent or null reads as 0. False for any
// other type, texts and negative numbers included.
bool MemberCid(const Json::Value& root, uint64_t* cid) {
    constexpr std::string_view kName = "cid";
    const Json::Value* member = root.find(kName.data(), kName.data() + kName.size());
    *cid = 0;
    if (member == nullptr || member->isNull()) return true;
    if (!member->isUInt64()) return false;
    *cid = member->asUInt64();
    return true;
}

// Deep, huge or non-regular files count as malformed (see safe_json.h).
bool ParseJsonFile(const fs::path& file, Json::Value* root) {
    return platform::ReadJsonFileSafely(file.string(), *root);
}

// True when the lower-cased end of the file name is ".m4s".
bool IsStreamFileName(const std::string& name) {
    constexpr std::string_view kExtension = ".m4s";
    if (name.size() <= kExtension.size()) return false;
    std::string tail = name.substr(name.size() - kExtension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return tail == kExtension;
}

struct PumpInput {
    BiliDemuxer* demuxer = nullptr;
    int inIndex = -1;
    int outIndex = -1;
    bool ended = false;
};

}  // namespace

BiliParser::BiliParser() = default;

BiliParser::~BiliParser() = default;

void BiliParser::Stop() {
    stop_ = true;
}

void BiliParser::SetCallBack(IVoAnalyCallBack* callBack) {
    callBack_ = callBack;
}

BiliVideoItem BiliParser::ReadVideoInfo(const std::string& folder) {
    BiliVideoItem item;
    item.folder = folder;
    const fs::path folderPath(folder);
    std::error_code ec;
    const fs::path infoFile = folderPath / ".videoInfo";
    if (!fs::exists(infoFile, ec) || fs::is_directory(infoFile, ec)) return item;

    Json::Value root;
    if (!ParseJsonFile(infoFile, &root) || !root.isObject()) return item;
    std::string loaded;
    std::string total;
    if (!MemberText(root, "title", &item.title) || !MemberCid(root, &item.cid) ||
        !MemberText(root, "loadedSize", &loaded) || !MemberText(root, "totalSize", &total)) {
        return item;
    }
    // An unfinished download has fewer bytes than announced.
    if (item.title.empty() || item.cid == 0 || loaded != total) return item;

    // Only the file name counts: cache folders are often named after the cid
    // themselves.
    const std::string cidText = std::to_string(item.cid);
    bool found = false;
    for (fs::directory_iterator it(folderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!IsStreamFileName(name) || !it->is_regular_file(typeError)) continue;
        found = true;
        // The ".m4s" ending holds a digit of its own.
        if (name.substr(0, name.size() - 4).find(cidText) != std::string::npos) {
            item.streamFiles.push_back((folderPath / name).string());
        }
    }
    std::sort(item.streamFiles.begin(), item.streamFiles.end());
    if (found && item.streamFiles.size() != 2) return item;
    item.valid = true;
    return item;
}

bool BiliParser::Convert(const wchar_t* src, const wchar_t* dst) {
    if (src == nullptr || dst == nullptr) return false;
    const std::string dstPath = platform::WideToUtf8(dst);
    bool opened = false;
    const bool done = Import(FolderOfSource(platform::WideToUtf8(src)), dstPath, &opened);
    if (!done && opened) {
        // A partial file must not pass for a work copy.
        std::error_code ignored;
        fs::remove(dstPath, ignored);
    }
    return done;
}

bool BiliParser::Import(const std::string& folder, const std::string& dst, bool* opened) {
    const BiliVideoItem item = ReadVideoInfo(folder);
    if (!item.valid) return false;

    std::vector<std::unique_ptr<BiliDemuxer>> demuxers;
    for (const std::string& file : item.streamFiles) {
        auto demuxer = std::make_unique<BiliDemuxer>();
        if (demuxer->InitDeMuxer(file.c_str(), nullptr) < 0) return false;
        demuxers.push_back(std::move(demuxer));
    }
    if (stop_) return false;

    // A file with a video stream is the video file even when it carries
    // sound as well; the sound comes from a file without video.
    BiliDemuxer* video = nullptr;
    BiliDemuxer* audio = nullptr;
    for (const auto& demuxer : demuxers) {
        if (demuxer->videoIndex >= 0) {
            video = demuxer.get();
        } else if (demuxer->audioIndex >= 0) {
            audio = demuxer.get();
        }
    }
    if (video == nullptr || audio == nullptr) return false;

    // The muxer closes the output before the caller may remove it.
    MCMuxerBase muxer;
    if (muxer.InitOutputFmt(dst.c_str(), "mp4") < 0) return false;
    const PumpInput chosen[] = {{video, video->videoIndex, 0, false},
                                {audio, audio->audioIndex, 1, false}};
    for (const PumpInput& input : chosen) {
        AVFormatContext* context = input.demuxer->FormatContext();
        const AVStream* stream = context->streams[input.inIndex];
        MCCodecParametersPtr parameters(avcodec_parameters_alloc());
        if (!parameters || avcodec_parameters_copy(parameters.get(), stream->codecpar) < 0) {
            return false;
        }
        AVRational timeBase = stream->time_base;
        if (muxer.AddStream(parameters.get(), &timeBase) != input.outIndex) return false;
        // The file's other streams are never copied; FFmpeg need not read them.
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (static_cast<int>(i) != input.inIndex)
                input.demuxer->DiscardStream(static_cast<int>(i));
        }
    }

    const int head = muxer.WriteHead(nullptr);
    *opened = muxer.FormatContext()->pb != nullptr;
    if (head < 0) return false;
    if (!PumpPackets(*video, *audio, muxer)) return false;
    return muxer.WriteTrailer() >= 0;
}

bool BiliParser::PumpPackets(BiliDemuxer& video, BiliDemuxer& audio, MCMuxerBase& muxer) {
    AVFormatContext* output = muxer.FormatContext();
    if (output == nullptr || output->nb_streams < 2 || !video.FormatContext() ||
        !audio.FormatContext() || video.videoIndex < 0 || audio.audioIndex < 0) {
        return false;
    }
    MCPacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    PumpInput inputs[] = {{&video, video.videoIndex, 0, false},
                          {&audio, audio.audioIndex, 1, false}};
    int turn = 0;
    int lastPercent = 0;
    while (!inputs[0].ended || !inputs[1].ended) {
        if (stop_) return false;
        PumpInput& input = inputs[turn];
        PumpInput& other = inputs[1 - turn];
        const int result = input.demuxer->GetStreamPacket(packet.get());
        if (result == AVERROR_EOF) {
            input.ended = true;
            turn = 1 - turn;
            continue;
        }
        if (result < 0) return false;
        // Whatever else the file carries stays out of the output.
        if (packet->stream_index != input.inIndex) {
            av_packet_unref(packet.get());
            continue;
        }

        const AVStream* inStream = input.demuxer->FormatContext()->streams[input.inIndex];
        const AVRational inBase = inStream->time_base;
        if (input.outIndex == 0 && callBack_ != nullptr) {
            const int64_t duration = inStream->duration;
            const int64_t pts = packet->pts;
            if (duration > 0 && pts != AV_NOPTS_VALUE && pts > 0 && pts <= INT64_MAX / 100) {
                const int64_t percent = pts * 100 / duration;
                // Reordered pictures arrive with earlier times; the bar
                // never moves back.
                if (percent >= 1 && percent <= 100) {
                    lastPercent = std::max(lastPercent, static_cast<int>(percent));
                    callBack_->OnProgress(lastPercent, 100);
                }
            }
        }

        const int64_t decodeTimeUs =
            packet->dts != AV_NOPTS_VALUE ? av_rescale_q(packet->dts, inBase, AV_TIME_BASE_Q) : 0;
        av_packet_rescale_ts(packet.get(), inBase, output->streams[input.outIndex]->time_base);
        packet->stream_index = input.outIndex;
        packet->pos = -1;
        if (muxer.WritePacket(packet.get()) < 0) return false;
        if (decodeTimeUs >= kTurnTimeUs && !other.ended) turn = 1 - turn;
    }
    return true;
}
