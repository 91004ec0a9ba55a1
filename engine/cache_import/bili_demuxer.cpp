#include "engine/cache_import/bili_demuxer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/mem.h>
}

#include "engine/av_ptr.h"
#include "engine/mc_error.h"

namespace {

constexpr const char* kInitWhere = "BiliDemuxer::InitDeMuxer";
constexpr int kIoBufferSize = 4096;

}  // namespace

void BiliFileSource::IoContextFree::operator()(AVIOContext* context) const {
    // FFmpeg may have replaced the buffer it was given; free the current one.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

BiliDemuxer::~BiliDemuxer() {
    Release();
}

void BiliDemuxer::Release() {
    // The input reads through the I/O context, so it goes first.
    CloseInput();
    source_.ioContext.reset();
    source_.file.reset();
    source_.dataSize = -1;
}

int BiliDemuxer::Fail(int code) {
    SetMCError(&error, code, kInitWhere);
    return code;
}

int BiliDemuxer::ReadSource(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<BiliFileSource*>(opaque);
    if (source == nullptr || !source->file || buffer == nullptr || size < 0) {
        return AVERROR(EINVAL);
    }
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), source->file.get());
    if (read > 0) return static_cast<int>(read);
    return std::ferror(source->file.get()) != 0 ? AVERROR(EIO) : AVERROR_EOF;
}

int64_t BiliDemuxer::SeekSource(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<BiliFileSource*>(opaque);
    if (source == nullptr || !source->file) return -1;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return source->dataSize;
    std::FILE* file = source->file.get();
    int result = 0;
    if (whence == SEEK_SET) {
        // A position taken from the file's own bytes may be anything.
        if (offset < 0 || offset > INT64_MAX - BiliFileSource::kPrefixSize) return AVERROR(EINVAL);
        result = fseeko(file, static_cast<off_t>(offset + BiliFileSource::kPrefixSize), SEEK_SET);
    } else {
        result = fseeko(file, static_cast<off_t>(offset), whence);
    }
    if (result != 0) return AVERROR(EINVAL);
    // FFmpeg takes the answer as the new position inside the stream; the
    // prefix is not part of it.
    const int64_t position = static_cast<int64_t>(ftello(file)) - BiliFileSource::kPrefixSize;
    if (position < 0) {
        fseeko(file, static_cast<off_t>(BiliFileSource::kPrefixSize), SEEK_SET);
        return AVERROR(EINVAL);
    }
    return position;
}

int BiliDemuxer::InitDeMuxer(const char* path, AVDictionary** options) {
    MCDictionary dictionary = MCDictionary::Take(options);
    Release();
    if (path == nullptr) return Fail(AVERROR(EINVAL));
    path_ = path;

    source_.file.reset(std::fopen(path, "rb"));
    std::FILE* file = source_.file.get();
    if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) return Fail(AVERROR(EINVAL));
    const int64_t size = ftello(file);
    if (size < BiliFileSource::kPrefixSize ||
        fseeko(file, static_cast<off_t>(BiliFileSource::kPrefixSize), SEEK_SET) != 0) {
        return Fail(AVERROR(EINVAL));
    }
    source_.dataSize = size - BiliFileSource::kPrefixSize;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return Fail(AVERROR(ENOMEM));
    source_.ioContext.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &source_,
                                               &BiliDemuxer::ReadSource, nullptr,
                                               &BiliDemuxer::SeekSource));
    if (!source_.ioContext) {
        av_free(buffer);
        return Fail(AVERROR(ENOMEM));
    }

    FormatContextPtr context = NewFormatContext();
    if (!context) return Fail(AVERROR(ENOMEM));
    context->pb = source_.ioContext.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;

    // FFmpeg frees the context when the open fails.
    AVFormatContext* raw = context.release();
    int result = avformat_open_input(&raw, nullptr, nullptr, dictionary.Address());
    context.reset(raw);
    if (result < 0) return Fail(result);
    result = avformat_find_stream_info(context.get(), nullptr);
    if (result < 0) return Fail(result);
    // Probing may have read up to the end.
    context->pb->eof_reached = 0;

    AdoptInput(std::move(context));
    ChooseBestStreams();
    return 0;
}
