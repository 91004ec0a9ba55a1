#pragma once

// Whether the window system's connection is known to be broken (the X server
// ended, the client killed through it). Qt ends the process with exit(1) at
// its loop's next pass; until then nothing more need be started. It tells
// only a break that xcb has met: a server that has just ended may not be
// seen yet, so nothing may rely on it to stay safe.
// False on a platform without a server (offscreen) and before the
// QGuiApplication exists. UI thread only.

namespace kit::qt {

bool DisplayConnectionBroken();

}  // namespace kit::qt
