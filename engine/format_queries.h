#pragma once

// Questions about containers and codecs asked by name. Codec ids are FFmpeg's
// AVCodecID numbers; a format key is a lower-cased extension or container name
// with aliases folded ("ts" -> "mpegts", "asf" -> "wmv", ...).

#include <map>
#include <string>
#include <vector>

using MCFormatCodecMap = std::map<std::string, std::vector<int>>;

// Codec id of FFmpeg's encoder/decoder with that name; 0 when there is none.
int FindEncoderId(const char* name);
int FindDecoderId(const char* name);

std::string GetFormatKey(const char* name);

// The video and audio codecs each common container carries, by format key.
const MCFormatCodecMap& FormatVideoCodecMap();
const MCFormatCodecMap& FormatAudioCodecMap();

bool FormatHasVideoCodec(int codecId, const char* name);
bool FormatHasAudioCodec(int codecId, const char* name);

// A copy of the container's list; empty for an unknown container.
std::vector<int> GetFormatVideoCodecs(const char* name);
std::vector<int> GetFormatAudioCodecs(const char* name);
