/*
 * Helpers on a finished MCMediaInfo record: checking whether the path's extension agrees with the
 * demuxer names FFmpeg reported, and converting milliseconds into a main stream's time base.
 */
#include "engine/info/media_info.h"

#include <algorithm>
#include <string_view>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

#include "engine/path_helpers.h"

namespace {

// Only A to Z are folded; other characters pass unchanged.
std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// Extensions whose files FFmpeg opens under another demuxer name.
std::wstring DemuxerNameOfExtension(const std::wstring& extension) {
    if (extension == L"m4r") return L"m4a";
    if (extension == L"wma") return L"asf";
    if (extension == L"aifc") return L"aiff";
    if (extension == L"mp2") return L"mp3";
    return extension;
}

}  // namespace

bool MCMediaInfo::MatchesExtension() const {
    const std::wstring name = DemuxerNameOfExtension(LowerAscii(PathExtW(path)));
    return std::find(formatNames.begin(), formatNames.end(), name) != formatNames.end();
}

int64_t MCMediaInfo::MsToStreamTime(int64_t ms, int selector) const {
    const MCRational& base = selector < 0 ? audio.timeBase : video.timeBase;
    // An unset or negative time base would make the rescale meaningless.
    if (base.num <= 0 || base.den <= 0) return AV_NOPTS_VALUE;
    // av_rescale_q rounds to nearest: 1500 ms in a 1/90000 base gives 135000.
    return av_rescale_q(ms, AVRational{1, 1000}, AVRational{base.num, base.den});
}
