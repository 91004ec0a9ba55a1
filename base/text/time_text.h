#pragma once

// Clock readings and the time texts used in file names, folder probes and
// debug lines. Stamps put "#" between date and time and "-" inside the time so
// that they can stand in file names.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace ShareCode {

// Seconds since 1970-01-01 00:00 UTC.
using Time64 = int64_t;

// A local clock reading with milliseconds; month 1 to 12.
struct LocalClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

Time64 GetTime64();
// The time value of the local time in `tm`; -1 when it cannot be represented.
Time64 MakeTime64(std::tm tm);
// 0 on success, else the error code.
int LocalTime64(Time64 value, std::tm& out);
bool ToLocalTm(Time64 value, std::tm& out);
// The current time value. When the local conversion fails: false, `out`
// unchanged, and with `showError` a message box "ErrorCode:%u".
bool GetLocalTimeValue(Time64& out, bool showError);
// Month 1 to 12 (0 counts as January); whether daylight saving applies is
// decided from the zone's rules.
Time64 MakeLocalTime(int year, int month, int day, int hour, int minute, int second);

// "%Y-%m-%d#%H-%M-%S"
std::wstring FormatTm(const std::tm& tm);
// FormatTm of the value's local time; empty when the conversion fails.
std::wstring FormatTimeValue(Time64 value);
// "%Y%m%d#%H-%M-%S" of the current local time; "Error,GetDateTime" on failure.
std::wstring GetDateTimeText();

LocalClock ReadLocalClock();
// The format filled with year, month, day, hour, minute, second and
// milliseconds, in this order, e.g. "%.4d%.2d%.2d#%.2d-%.2d-%.2d.%.3d".
std::wstring FormatLocalTime(std::wstring_view format);
std::wstring FormatLocalTime(std::wstring_view format, const LocalClock& clock);

// "hh-mm-ss.mmm"; hours above 99 take more digits.
std::wstring FormatMilliseconds(uint32_t ms);
std::string FormatMillisecondsA(uint32_t ms);
// FormatMilliseconds of the distance between the two counts.
std::wstring FormatElapsed(uint32_t a, uint32_t b);
std::string FormatElapsedA(uint32_t a, uint32_t b);

}  // namespace ShareCode
