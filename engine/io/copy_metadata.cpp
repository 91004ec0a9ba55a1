/*
 * Merges the input's tags into the conversion parameters' tag set, writes that set to the output
 * container, then adds the input audio stream's own tags to the first output audio stream.
 */
#include "engine/io/copy_metadata.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "engine/av_ptr.h"
#include "engine/convert_param.h"
#include "engine/io/demuxer.h"
#include "engine/io/muxer.h"
#include "platform/utf.h"

int CopyMetadata(MCConvertParam& param, const MCDeMuxerBase& demuxer, const MCMuxerBase& muxer) {
    AVFormatContext* input = demuxer.FormatContext();
    AVFormatContext* output = muxer.FormatContext();
    if (input == nullptr || output == nullptr) return AVERROR(EINVAL);

    // A negative audioIndex (no audio chosen) or one past the input's streams leaves inAudio null,
    // which drops both the Ogg source and the stream-to-stream copy.
    AVStream* inAudio =
        demuxer.audioIndex >= 0 && static_cast<unsigned>(demuxer.audioIndex) < input->nb_streams
            ? input->streams[demuxer.audioIndex]
            : nullptr;
    AVStream* outAudio = nullptr;
    for (unsigned i = 0; i < output->nb_streams && outAudio == nullptr; ++i) {
        if (output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            outAudio = output->streams[i];
        }
    }
    // Ogg keeps its tags on the stream.
    const bool ogg = input->iformat != nullptr && std::strcmp(input->iformat->name, "ogg") == 0;
    const AVDictionary* source = ogg && inAudio != nullptr ? inAudio->metadata : input->metadata;
    param.metadataTags.AddFromDictionary(source, false);

    const MCDictionary tags =
        param.metadataTags.ToDictionary(WritesUtf8Tags(platform::Utf8ToWide(muxer.Path())));
    int result = av_dict_copy(&output->metadata, tags.Get(), 0);
    // The set is written before the input stream's tags, and those follow with
    // AV_DICT_DONT_OVERWRITE, so a key in both keeps the set's value; result is that of the last
    // copy made.
    if (ogg && outAudio != nullptr) result = av_dict_copy(&outAudio->metadata, tags.Get(), 0);
    if (inAudio != nullptr && outAudio != nullptr) {
        result = av_dict_copy(&outAudio->metadata, inAudio->metadata, AV_DICT_DONT_OVERWRITE);
    }
    return result;
}
