#pragma once

// What the engine asks MediaInfo: a file's duration and the bit rates of its
// first audio and video stream, for when FFmpeg gives none or an implausible
// value. Every probe opens the file anew and answers 0 when the library is
// missing or knows nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/media_info_lib.h"

// Seconds, from the general "Duration/String3" text.
double MediaInfoDuration(const std::wstring& path,
                         const MediaInfoLib& lib = MediaInfoLib::Default());
double MediaInfoDurationUtf8(const std::string& path,
                             const MediaInfoLib& lib = MediaInfoLib::Default());

// kbit/s of the first audio stream.
double MediaInfoAudioBitRate(const std::wstring& path,
                             const MediaInfoLib& lib = MediaInfoLib::Default());

// kbit/s of the first video stream, in whole units.
int32_t MediaInfoVideoBitRate(const std::wstring& path,
                              const MediaInfoLib& lib = MediaInfoLib::Default());

// "h:m:s.fff" as seconds; a text without ':' is seconds; each empty part is 0.
double ParseDurationText(std::wstring_view text);

// Leading blanks, an optional sign and the leading digits as a number; 0 when
// there are no digits. Saturates instead of overflowing.
int64_t ParseLeadingInt64(std::wstring_view text);
