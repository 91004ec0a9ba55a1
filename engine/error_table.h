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

// The engine's own messages, for failures that no FFmpeg code describes.
inline constexpr char kMCNoDataMessage[] = "输出中没有任何数据：源文件没有可读取的内容";
inline constexpr char kMCNoPicturesMessage[] = "输出中没有视频画面：源文件的视频无法解码";
inline constexpr char kMCPictureTooSmallMessage[] = "画面太小：视频至少需要 2×2 像素";
inline constexpr char kMCSourceEndsEarlyMessage[] = "源文件提前结束";

// Every message above.
std::span<const char* const> MCOwnMessages();
