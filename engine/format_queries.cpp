/*
 * Answers container and codec questions by name. FindEncoderId and FindDecoderId ask libavcodec
 * directly. The other queries first pass the name through GetFormatKey, which lower-cases it and
 * folds aliases, and then look the key up in one of two fixed tables that map a format key to a
 * list of AVCodecID values. Each table is built on its first use and is shared from then on.
 */
#include "engine/format_queries.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

bool Contains(const MCFormatCodecMap& map, int codecId, const char* name) {
    // A missing key and a list without the id both give false. A null name gives an empty key,
    // which has no entry.
    const auto it = map.find(GetFormatKey(name));
    return it != map.end() &&
           std::find(it->second.begin(), it->second.end(), codecId) != it->second.end();
}

std::vector<int> ListOf(const MCFormatCodecMap& map, const char* name) {
    const auto it = map.find(GetFormatKey(name));
    // The result is a copy, so a caller can change it without touching the shared table.
    return it == map.end() ? std::vector<int>{} : it->second;
}

}  // namespace

int FindEncoderId(const char* name) {
    // 0 is AV_CODEC_ID_NONE. It is also returned when libavcodec knows no codec by that name.
    if (name == nullptr) return 0;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    return codec != nullptr ? codec->id : 0;
}

int FindDecoderId(const char* name) {
    if (name == nullptr) return 0;
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    return codec != nullptr ? codec->id : 0;
}

std::string GetFormatKey(const char* name) {
    if (name == nullptr) return {};
    std::string key(name);
    // ASCII only, as in the C locale, whatever locale the program runs in.
    for (char& ch : key) {
        // std::tolower would follow the program's locale; here "MKV" always becomes "mkv".
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    // Aliases are folded after lower-casing, so "M2TS" and "ts" both give "mpegts", and "wma" and
    // "asf" give "wmv" for video and audio queries alike.
    if (key == "mpeg") return "mpg";
    if (key == "wma" || key == "asf") return "wmv";
    if (key == "ts" || key == "m2t" || key == "m2ts" || key == "mts") return "mpegts";
    return key;
}

const MCFormatCodecMap& FormatVideoCodecMap() {
    // Keys here must be folded keys: a key such as "ts" or "asf" would never be found, because
    // GetFormatKey turns it into "mpegts" or "wmv" before the lookup.
    static const MCFormatCodecMap map = {
        {"3gp", {AV_CODEC_ID_H263, AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}},
        {"avi",
         {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MSMPEG4V1,
          AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2,
          AV_CODEC_ID_WMV3, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_FLV1, AV_CODEC_ID_MJPEG,
          AV_CODEC_ID_LJPEG, AV_CODEC_ID_H264, AV_CODEC_ID_H263, AV_CODEC_ID_HUFFYUV,
          AV_CODEC_ID_THEORA, AV_CODEC_ID_VP6, AV_CODEC_ID_VC1}},
        {"f4v", {AV_CODEC_ID_H264, AV_CODEC_ID_VP6A, AV_CODEC_ID_VP6F}},
        {"flv",
         {AV_CODEC_ID_FLV1, AV_CODEC_ID_FLASHSV2, AV_CODEC_ID_FLASHSV, AV_CODEC_ID_VP6,
          AV_CODEC_ID_VP6A, AV_CODEC_ID_VP6F, AV_CODEC_ID_H264}},
        {"mkv",
         {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_VP9, AV_CODEC_ID_VP8,
          AV_CODEC_ID_AV1, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO}},
        {"mov",
         {AV_CODEC_ID_MJPEG, AV_CODEC_ID_SVQ1, AV_CODEC_ID_SVQ3, AV_CODEC_ID_MPEG1VIDEO,
          AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_H264,
          AV_CODEC_ID_HEVC, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_VP3, AV_CODEC_ID_CINEPAK,
          AV_CODEC_ID_SHEERVIDEO}},
        {"mp4",
         {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG1VIDEO,
          AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MJPEG, AV_CODEC_ID_VC1, AV_CODEC_ID_DIRAC,
          AV_CODEC_ID_TSCC2, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1}},
        {"mpegts",
         {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,
          AV_CODEC_ID_CAVS, AV_CODEC_ID_DIRAC, AV_CODEC_ID_AVS2, AV_CODEC_ID_VC1}},
        {"mpg", {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}},
        {"mxf", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_DNXHD}},
        {"ogv", {AV_CODEC_ID_VP8, AV_CODEC_ID_THEORA}},
        {"swf", {AV_CODEC_ID_MJPEG, AV_CODEC_ID_FLV1, AV_CODEC_ID_VP6F}},
        {"vob", {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}},
        {"webm", {AV_CODEC_ID_VP9, AV_CODEC_ID_VP8, AV_CODEC_ID_AV1}},
        {"wmv",
         {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2,
          AV_CODEC_ID_WMV3, AV_CODEC_ID_VC1}},
        {"wtv", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264}},
    };
    return map;
}

const MCFormatCodecMap& FormatAudioCodecMap() {
    // There is no "mxf" or "vob" entry here, so audio queries for those containers give false or
    // an empty list while video queries do not.
    static const MCFormatCodecMap map = {
        {"3gp", {AV_CODEC_ID_AAC, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AMR_WB}},
        {"avi",
         {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_FLAC, AV_CODEC_ID_WMAV1,
          AV_CODEC_ID_WMAV2, AV_CODEC_ID_VORBIS, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_MP2}},
        {"f4v", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC}},
        {"flv", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_SPEEX, AV_CODEC_ID_ADPCM_SWF}},
        {"mkv",
         {AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_FLAC}},
        {"mov",
         {AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_ALAC, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_MP3,
          AV_CODEC_ID_MP2, AV_CODEC_ID_FLAC}},
        {"mp4", {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3}},
        {"mpegts", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3}},
        {"mpg", {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3}},
        {"ogv", {AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC, AV_CODEC_ID_OPUS}},
        {"swf", {AV_CODEC_ID_MP3}},
        {"webm", {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS}},
        {"wmv",
         {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO, AV_CODEC_ID_WMALOSSLESS}},
        {"wtv", {AV_CODEC_ID_MP1, AV_CODEC_ID_AC3}},
    };
    return map;
}

bool FormatHasVideoCodec(int codecId, const char* name) {
    // Only codecs listed for that container count. An id that libavcodec knows but the table omits
    // still gives false.
    return Contains(FormatVideoCodecMap(), codecId, name);
}

bool FormatHasAudioCodec(int codecId, const char* name) {
    return Contains(FormatAudioCodecMap(), codecId, name);
}

std::vector<int> GetFormatVideoCodecs(const char* name) {
    return ListOf(FormatVideoCodecMap(), name);
}

std::vector<int> GetFormatAudioCodecs(const char* name) {
    // An unknown or null name gives an empty list, the same as a container that lists no audio
    // codecs.
    return ListOf(FormatAudioCodecMap(), name);
}
