#pragma once

// The program's diagnostic lines, one per call: debug lines go to the
// debug sink (the program's log once it is routed), errors to standard error.

#include <cstdio>
#include <string>

#include "base/system/debug_sink.h"
#include "platform/utf.h"

// A real error: on standard error, in English, and in the log once there
// is one (before, the debug lines go to standard error too).
inline void LogProgramError(const std::wstring& text) {
    const std::wstring line = L"FHVideoCompressor: " + text + L"\n";
    std::fputs(platform::WideToUtf8(line).c_str(), stderr);
    if (!ShareCode::DebugOutputIsStderr()) ShareCode::DebugOutput(line);
}

inline void LogProgramLine(const std::wstring& text) {
    ShareCode::DebugOutput(L"FHVideoCompressor: " + text + L"\n");
}
