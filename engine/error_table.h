#pragma once

// The engine's own messages for FFmpeg and errno error codes. Searched from the
// first row; the first row with the code wins.

#include <cstdint>
#include <span>

extern "C" {
#include <libavutil/error.h>
}

// FFmpeg documents INPUT_CHANGED and OUTPUT_CHANGED as combinable but names
// no constant for both; the combination equals INPUT_CHANGED.
inline constexpr int kAVErrorInputAndOutputChanged = AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED;

struct MCErrorRow {
    int32_t code;
    const char* name;     // FFmpeg's constant or the errno symbol, without prefix
    const char* message;  // UTF-8
};

std::span<const MCErrorRow> MCErrorTable();

// The first row with the code, nullptr when none.
const MCErrorRow* FindMCErrorRow(int32_t code);
