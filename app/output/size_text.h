#pragma once

// Sizes and durations written for the user.

#include <cstdint>
#include <string>

// "%.2f" of the size in B, KB, MB or GB (the value taken as unsigned, divided
// by 1024 while at least 1024 and a larger unit exists) followed by the unit.
// True for a size of at least 2 MB.
bool FormatFileSize(int64_t bytes, std::wstring& text);

// "hh:mm:ss" of whole seconds, hours not wrapped at 24; a negative value gives
// the translation of "未知".
std::wstring FormatDuration(int64_t seconds);
