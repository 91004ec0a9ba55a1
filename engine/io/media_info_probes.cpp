/*
 * Turns MediaInfo's text answers into numbers, durations in seconds and bit rates in kilobits per
 * second, parsed by hand so the user's locale never changes the result.
 */
#include "engine/io/media_info_probes.h"

#include <charconv>
#include <limits>

#include "platform/utf.h"

namespace {

// The characters C's isspace accepts in the "C" locale: space, tab, newline, vertical tab, form
// feed and carriage return.
bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// The leading number of a text read as C's strtod would in the "C" locale;
// 0 when there is none. Never depends on the user's locale.
double ParseLeadingDouble(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string ascii;
    // Copying stops at the first non-ASCII character; from_chars later stops at the first
    // character that cannot continue the number, so trailing units are ignored.
    for (; i < text.size() && text[i] < 0x80; ++i) ascii.push_back(static_cast<char>(text[i]));
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    bool negative = false;
    // from_chars rejects a leading '+', so the sign is taken by hand.
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // A second sign, as in "+-1", gives 0, as strtod would.
    if (first != last && (*first == '+' || *first == '-')) return 0.0;
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

}  // namespace

// Example: "01:02:03.500" gives 1 x 3600 + 2 x 60 + 3.5 = 3723.5; "1:30" reads as hours and
// minutes, 5400; text without a colon is plain seconds.
double ParseDurationText(std::wstring_view text) {
    const size_t first = text.find(L':');
    if (first == text.npos) return ParseLeadingDouble(text);
    const std::wstring_view hours = text.substr(0, first);
    const std::wstring_view rest = text.substr(first + 1);
    const size_t second = rest.find(L':');
    const std::wstring_view minutes = second == rest.npos ? rest : rest.substr(0, second);
    const std::wstring_view seconds =
        second == rest.npos ? std::wstring_view() : rest.substr(second + 1);
    return ParseLeadingDouble(hours) * 3600.0 + ParseLeadingDouble(minutes) * 60.0 +
           ParseLeadingDouble(seconds);
}

int64_t ParseLeadingInt64(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulated as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = static_cast<int>(text[i] - L'0');
        // Stops before value x 10 - digit would pass INT64_MIN and saturates there. Example:
        // "9223372036854775808" reaches exactly INT64_MIN and returns INT64_MAX; one more digit
        // saturates.
        if (value < (kMin + digit) / 10) {
            value = kMin;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

double MediaInfoDuration(const std::wstring& path, const MediaInfoLib& lib) {
    return ParseDurationText(lib.Query(path, MediaInfoStream::kGeneral, L"Duration/String3"));
}

double MediaInfoDurationUtf8(const std::string& path, const MediaInfoLib& lib) {
    return MediaInfoDuration(platform::Utf8ToWide(path), lib);
}

double MediaInfoAudioBitRate(const std::wstring& path, const MediaInfoLib& lib) {
    const int64_t bitRate = ParseLeadingInt64(lib.Query(path, MediaInfoStream::kAudio, L"BitRate"));
    // Example: "128000" gives 128.0.
    return static_cast<double>(bitRate) / 1000.0;
}

int32_t MediaInfoVideoBitRate(const std::wstring& path, const MediaInfoLib& lib) {
    const int64_t bitRate = ParseLeadingInt64(lib.Query(path, MediaInfoStream::kVideo, L"BitRate"));
    // Integer division: "1500500" gives 1500.
    return static_cast<int32_t>(bitRate) / 1000;
}
