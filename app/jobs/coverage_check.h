#pragma once

// The user's words for an output that holds clearly less than its source:
// a cut download, a truncated file, damaged packets.

#include <cstdint>
#include <string>

#include "engine/task_runner.h"

// "The source ends early: 5.7 of 12 s could be read" (translated): the
// seconds written and the seconds the source announces.
std::wstring SourceEndsEarlyText(const MCCoverage& coverage);

// Seconds with at most one decimal, never rounded up: 5.73 -> "5.7",
// 12.0 -> "12", 0.04 -> "0".
std::wstring SecondsText(int64_t microseconds);
