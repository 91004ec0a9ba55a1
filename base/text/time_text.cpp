/*
 * Wraps the C clock calls (time, mktime, localtime_r, clock_gettime) and turns their readings into
 * stamp texts through StringFormat and StringFormatA. The "%.Nd" conversions use precision as a
 * minimum digit count, which zero-fills each field. LocalTime64 is the one local conversion that
 * the other functions share. A failed local conversion gives an error code, an empty text or a
 * fixed error text, depending on the function.
 */
#include "base/text/time_text.h"

#include <cerrno>

#include "base/system/message_box.h"
#include "base/text/text_format.h"

namespace ShareCode {
namespace {

constexpr char kMillisecondsFormat[] = "%.2d-%.2d-%.2d.%.3d";

std::string MillisecondsText(uint32_t ms) {
    // Example: 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms, which gives "01-02-03.004".
    return StringFormatA(kMillisecondsFormat, ms / 3600000, (ms % 3600000) / 60000,
                         (ms % 60000) / 1000, ms % 1000);
}

// The absolute difference of the two counts; (10, 4) and (4, 10) both give 6.
uint32_t Distance(uint32_t a, uint32_t b) {
    return b < a ? a - b : b - a;
}

}  // namespace

Time64 GetTime64() {
    return static_cast<Time64>(std::time(nullptr));
}

Time64 MakeTime64(std::tm tm) {
    return static_cast<Time64>(std::mktime(&tm));
}

int LocalTime64(Time64 value, std::tm& out) {
    const auto t = static_cast<std::time_t>(value);
    // errno is cleared first, so a failure that sets no errno gives EINVAL and not an old value.
    errno = 0;
    if (localtime_r(&t, &out) == nullptr) return errno != 0 ? errno : EINVAL;
    return 0;
}

bool ToLocalTm(Time64 value, std::tm& out) {
    return LocalTime64(value, out) == 0;
}

bool GetLocalTimeValue(Time64& out, bool showError) {
    const Time64 now = GetTime64();
    std::tm tm{};
    const int err = LocalTime64(now, tm);
    if (err != 0) {
        if (showError) {
            MessageBoxFormat(0, L"ErrorCode:%u", L"GetLocalTimeValue", 0,
                             static_cast<uint32_t>(err));
        }
        return false;
    }
    // `out` is written only on success.
    out = now;
    return true;
}

Time64 MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    // A month of 0 or below becomes January. The other fields are passed on as they are, and
    // mktime normalises values outside their range.
    tm.tm_mon = month > 0 ? month - 1 : 0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return MakeTime64(tm);
}

std::wstring FormatTm(const std::tm& tm) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; tm_mon 2 with tm_hour 7 gives
    // "03" and "07".
    return StringFormat(L"%.4d-%.2d-%.2d#%.2d-%.2d-%.2d", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::wstring FormatTimeValue(Time64 value) {
    std::tm tm{};
    if (!ToLocalTm(value, tm)) return {};
    return FormatTm(tm);
}

std::wstring GetDateTimeText() {
    std::tm tm{};
    if (!ToLocalTm(GetTime64(), tm)) return L"Error,GetDateTime";
    return StringFormat(L"%.4d%.2d%.2d#%.2d-%.2d-%.2d", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

LocalClock ReadLocalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    LocalClock clock;
    // If the local conversion fails, every field stays 0.
    if (localtime_r(&now.tv_sec, &tm) == nullptr) return clock;
    clock.year = tm.tm_year + 1900;
    clock.month = tm.tm_mon + 1;
    clock.day = tm.tm_mday;
    clock.hour = tm.tm_hour;
    clock.minute = tm.tm_min;
    clock.second = tm.tm_sec;
    // Nanoseconds are cut down to whole milliseconds, not rounded.
    clock.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return clock;
}

std::wstring FormatLocalTime(std::wstring_view format) {
    return FormatLocalTime(format, ReadLocalClock());
}

std::wstring FormatLocalTime(std::wstring_view format, const LocalClock& clock) {
    // Always passes seven int arguments. A format with fewer conversions gets an EXTRA marker, and
    // one with more gets MISSING markers.
    return StringFormat(format, clock.year, clock.month, clock.day, clock.hour, clock.minute,
                        clock.second, clock.milliseconds);
}

std::wstring FormatMilliseconds(uint32_t ms) {
    const std::string text = MillisecondsText(ms);
    // The text is plain ASCII, so widening byte by byte keeps it unchanged.
    return std::wstring(text.begin(), text.end());
}

std::string FormatMillisecondsA(uint32_t ms) {
    return MillisecondsText(ms);
}

std::wstring FormatElapsed(uint32_t a, uint32_t b) {
    return FormatMilliseconds(Distance(a, b));
}

std::string FormatElapsedA(uint32_t a, uint32_t b) {
    return MillisecondsText(Distance(a, b));
}

}  // namespace ShareCode
