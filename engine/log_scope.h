#pragma once

// Marks FFmpeg log lines that are noise: while a scope lives, what FFmpeg logs
// on this thread comes from probing (a hardware encoder that is not there
// says so at error level), and a log callback may drop it.

class MCQuietLogScope {
public:
    MCQuietLogScope();
    ~MCQuietLogScope();
    MCQuietLogScope(const MCQuietLogScope&) = delete;
    MCQuietLogScope& operator=(const MCQuietLogScope&) = delete;
};

// True inside an MCQuietLogScope of the calling thread.
bool MCLogIsQuiet();
