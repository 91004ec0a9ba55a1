#pragma once

// The user's words for an output that holds clearly less than its source:
// a cut download, a truncated file, damaged packets.

#include <cstdint>
#include <string>

#include "engine/pipeline/coverage.h"

// "The source ends early: 5.7 of 12 s could be read" (translated): the
// seconds written and the seconds the source announces.
std::wstring SourceEndsEarlyText(const MCCoverage& coverage);

// Seconds with at most one decimal, never rounded up: 5.73 -> "5.7",
// 12.0 -> "12", 0.04 -> "0".
std::wstring SecondsText(int64_t microseconds);

// A GIF that kept fewer frames than its source holds: "The source ends
// early: 3 of 40 frames could be read" (translated); empty when the output
// kept them all (or the source's count is unknown).
std::wstring GifFramesShortText(int64_t written, int64_t source);

// GifFramesShortText of the pictures read from `output` against those read
// from `source` (paths as the row keeps them).
std::wstring GifShortfallText(const std::wstring& source, const std::wstring& output);
