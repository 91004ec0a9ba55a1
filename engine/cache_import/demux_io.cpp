#include "engine/cache_import/demux_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "engine/av_ptr.h"
#include "engine/cache_import/kux_io.h"
#include "platform/utf.h"

namespace {

constexpr const char* kWhere = "MCDeMuxIO::InitDeMuxer";

// Leading decimal digits; 0 when there are none.
int LeadingNumber(const char* text) {
    int64_t value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

void MCDeMuxIO::AvioFree::operator()(AVIOContext* context) const {
    if (context == nullptr) return;
    av_freep(&context->buffer);
    avio_context_free(&context);
}

MCDeMuxIO::MCDeMuxIO(const std::atomic<bool>* stopFlag) : stopFlag_(stopFlag) {}

MCDeMuxIO::~MCDeMuxIO() {
    // The input is closed before the I/O it reads through, and that before
    // the file behind it.
    CloseSegment();
    ioContext_.reset();
}

void MCDeMuxIO::CloseSegment() {
    CloseInput();
    avio_.reset();
    if (ioContext_) ioContext_->interruptCallback = nullptr;
}

int MCDeMuxIO::StopAwareInterrupt(void* opaque) {
    const auto* demuxer = static_cast<const MCDeMuxIO*>(opaque);
    if (demuxer == nullptr) return 0;
    if (demuxer->stopFlag_ != nullptr && demuxer->stopFlag_->load()) return 1;
    return MCDeMuxerBase::InterruptCallback(opaque);
}

int MCDeMuxIO::Fail(int code) {
    // The format context the callback lives in is gone with this failure.
    if (ioContext_) ioContext_->interruptCallback = nullptr;
    SetMCError(&error, code, kWhere);
    return code;
}

int MCDeMuxIO::InitDeMuxer(const char* path, AVDictionary** options) {
    CloseSegment();
    MCDictionary owned = MCDictionary::Take(options);
    AVDictionary** dictionary = owned.Address();

    const AVDictionaryEntry* io = av_dict_get(*dictionary, "io", nullptr, AV_DICT_MATCH_CASE);
    if (io == nullptr) return AVERROR_DEMUXER_NOT_FOUND;
    if (!ioContext_) {
        if (std::strcmp(io->value, "kux") == 0) {
            ioContext_ = std::make_unique<KuxIOContext>();
        } else {
            // No other cache format can be read segment by segment here.
            return AVERROR_DEMUXER_NOT_FOUND;
        }
    }
    av_dict_set(dictionary, "io", nullptr, 0);

    const AVDictionaryEntry* indexEntry =
        av_dict_get(*dictionary, "index", nullptr, AV_DICT_MATCH_CASE);
    if (indexEntry == nullptr) return AVERROR_DEMUXER_NOT_FOUND;
    const int index = LeadingNumber(indexEntry->value);
    av_dict_set(dictionary, "index", nullptr, 0);

    if (path == nullptr) return Fail(AVERROR(EINVAL));
    path_ = path;

    FormatContextPtr context = NewFormatContext();
    if (!context) return Fail(AVERROR(ENOMEM));
    context->interrupt_callback.callback = &MCDeMuxIO::StopAwareInterrupt;
    context->interrupt_callback.opaque = this;

    avio_.reset(ioContext_->Open(platform::Utf8ToWide(path_), index));
    ioContext_->interruptCallback = &context->interrupt_callback;
    if (!avio_) return Fail(AVERROR_DEMUXER_NOT_FOUND);
    context->pb = avio_.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_GENPTS;

    // FFmpeg frees the context when the open fails; the I/O stays ours.
    AVFormatContext* raw = context.release();
    int result = avformat_open_input(&raw, path_.c_str(), nullptr, dictionary);
    context.reset(raw);
    if (result < 0) return Fail(result);
    result = avformat_find_stream_info(context.get(), nullptr);
    if (result < 0) return Fail(result);

    // Probing may have read up to the segment's end.
    avio_->eof_reached = 0;
    AdoptInput(std::move(context));
    ChooseBestStreams();
    return 0;
}
