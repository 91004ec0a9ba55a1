#pragma once

// The process's web engine: "libnode.so" next to the executable, loaded at
// start-up with dlopen. Without the library, one of its exports or a running
// engine, GetWebEngine stays null: every web view stays empty and the
// program runs on. UI thread only.

#include <functional>
#include <string>

namespace webengine {

class IWebEngine;

// "<executable's folder>/libnode.so".
std::string DefaultNodeLibraryPath();
// "<per-user data folder>/FHVideoCompressor/webprofile".
std::string DefaultWebProfileFolder();

// Loads the library and starts its engine; false (engine unavailable) with
// the reason in WkeLastError when that fails. A second call does nothing;
// after WkeShutdown the engine does not start again in this process.
bool WkeInitialize(const std::string& libraryPath, const std::string& profileFolder);
bool WkeInitialize();
// Stops the engine and unloads the library (after every view is gone).
void WkeShutdown();
const std::string& WkeLastError();

// The engine every web view uses; null when unavailable. A start left
// pending by DeferWebEngineStart runs first.
IWebEngine* GetWebEngine();
// Keeps the engine's start for later: `start` (which calls WkeInitialize)
// runs once, at the first GetWebEngine or RunPendingWebEngineStart, so the
// engine costs nothing before a web page is needed. Null drops a pending
// start.
void DeferWebEngineStart(std::function<void()> start);
// Runs a pending start now; nothing when none is pending.
void RunPendingWebEngineStart();
// Tests: installs an engine of their own (null: none) and returns the one
// installed before; the caller keeps it alive while it is installed.
IWebEngine* SetWebEngine(IWebEngine* engine);

}  // namespace webengine
