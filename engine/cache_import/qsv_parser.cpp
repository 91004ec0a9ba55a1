/*
 * Recognises qsv cache files by their fixed-size header and refuses to import them. Convert opens
 * the source, reads at most kHeaderSize bytes, writes a verbose FFmpeg log line saying whether the
 * header matched, and returns false. Stop sets a flag that makes any later Convert return at once.
 * The stored callback is kept but not called here.
 */
#include "engine/cache_import/qsv_parser.h"

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/utf.h"

namespace {

// Reads four bytes as a little-endian 32-bit value. For example, the bytes 02 00 00 00 give 2.
int32_t Int32Le(const uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// A short read, such as a file under kHeaderSize bytes, never counts as a qsv header.
bool CQsvParser::IsQsvHeader(const uint8_t* header, int64_t size) {
    if (header == nullptr || size < kHeaderSize) return false;
    return std::memcmp(header, "QIYI VIDEO", 10) == 0 && Int32Le(header + 10) == 2 &&
           Int32Le(header + 86) > 0;
}

bool CQsvParser::Convert(const wchar_t* src, const wchar_t* dst) {
    if (src == nullptr || dst == nullptr) return false;
    return Convert(std::wstring(src), std::wstring(dst));
}

bool CQsvParser::Convert(const std::wstring& src, const std::wstring&) {
    if (stopFlag) return false;
    // FileClose closes the stream when file leaves scope, and that happens on every return path.
    const std::unique_ptr<std::FILE, FileClose> file(
        std::fopen(platform::WideToUtf8(src).c_str(), "rb"));
    if (!file) return false;
    uint8_t header[kHeaderSize] = {};
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    // The segment index behind the header is not read by this system: a qsv
    // file is recognised, never imported.
    av_log(nullptr, AV_LOG_VERBOSE, "qsv cache file%s refused: its index cannot be read.\n",
           IsQsvHeader(header, static_cast<int64_t>(got)) ? "" : " with an unknown header");
    return false;
}

void CQsvParser::Stop() {
    stopFlag = true;
}

void CQsvParser::SetCallBack(IVoAnalyCallBack* newCallBack) {
    callBack = newCallBack;
}
