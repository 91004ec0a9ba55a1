#pragma once

// The exports of "libnode.so", looked up by name. The library keeps one
// engine per process between wkeInitializeEx and wkeShutdown.

namespace webengine {

class IWebEngine;

// Starts the engine on the UI thread, after the application object exists.
// `profileFolder`: the folder of its one persistent profile (cookies and
// local storage); made private (0700). Returns 1 when the engine runs.
using WkeInitializeExFn = int (*)(const char* profileFolder);
// Destroys the engine; every view must be gone before.
using WkeShutdownFn = void (*)();
// The running engine, or null.
using WkeGetEngineFn = IWebEngine* (*)();

inline constexpr char kWkeInitializeEx[] = "wkeInitializeEx";
inline constexpr char kWkeShutdown[] = "wkeShutdown";
inline constexpr char kWkeGetEngine[] = "wkeGetEngine";

}  // namespace webengine
