#pragma once

// Start-up progress for a splash client: short text lines on the local pipe
// "FHVideoCompressor". The program never starts a splash itself and never
// waits for one; with nobody listening every write fails at once and is
// ignored. UI thread only.

#include <string_view>

#include "base/system/process_runner.h"

class StartupPipe {
public:
    StartupPipe();
    ~StartupPipe();
    StartupPipe(const StartupPipe&) = delete;
    StartupPipe& operator=(const StartupPipe&) = delete;

    // "state:" + text + "\n"; text is UTF-8.
    void SendState(std::string_view text);
    // "progress:" + n clamped to 0..100 + "\n".
    void SendProgress(int percent);
    // "exit:\n", then closes the animation side (there is none to wait for).
    void SendExit();
    // The program starts no animation process: nothing to end.
    void Close();
    // Gives the name up: the socket goes, later lines go nowhere.
    void Shut();

private:
    void Write(std::string_view line);

    ShareCode::CHandleHolder m_pipe;
};

// The one pipe, created on first use.
StartupPipe& GetStartupPipe();
// Shuts the one pipe if it was made, at the program's end: the process may
// end with _exit, and its socket would stay in the runtime folder.
void CloseStartupPipe();
