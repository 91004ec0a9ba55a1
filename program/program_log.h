#pragma once

// The program's diagnostic lines (standard error unless a debug sink is
// installed), one per call.

#include <string>

#include "base/system/debug_sink.h"

inline void LogProgramLine(const std::wstring& text) {
    ShareCode::DebugOutput(L"FHVideoCompressor: " + text + L"\n");
}
