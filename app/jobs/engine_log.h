#pragma once

// FFmpeg's own log lines ("Cannot load libcuda.so.1", a damaged packet) belong
// in the program's log, not on the terminal: from warning level up they are
// appended to a file of the "log" folder in the application-data folder,
// named after the UTC time of the first line; hardware probing
// (MCQuietLogScope) and chatter below warning are dropped.

#include <string>

// Installs the route for the whole process; safe to call more than once.
void RouteEngineLog();

// The program's debug lines (ShareCode::DebugOutput) go to the same file
// from now on instead of standard error.
void RouteDebugLines();

// The file this process logs into; "" before its first line.
std::wstring EngineLogPath();
