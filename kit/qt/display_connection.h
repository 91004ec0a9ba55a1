#pragma once

// Whether the window system's connection is known to be broken (the X server
// ended, the client killed through it). Qt ends the process with exit(1) at
// its loop's next pass; until then nothing more may be asked of the server:
// a GL driver's set-up on a broken connection faults inside the driver.
// False on a platform without a server (offscreen) and before the
// QGuiApplication exists. UI thread only.

namespace kit::qt {

bool DisplayConnectionBroken();

}  // namespace kit::qt
