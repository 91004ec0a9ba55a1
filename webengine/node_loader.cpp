/*
 * Loads the engine library and keeps its handle, its shutdown export and its engine in one
 * process-wide record, beside a test's engine and a deferred start. WkeInitialize looks up all
 * three exports before it starts the engine. Every failure goes through Fail, which records the
 * reason and unloads the library. GetWebEngine prefers an installed test engine; otherwise it runs
 * any pending start and returns the library's engine. WkeShutdown calls the library's shutdown
 * only when an engine ran, and then marks the process so the engine cannot start again.
 */
#include "webengine/node_loader.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/xdg_dirs.h"
#include "webengine/node_exports.h"

namespace webengine {

namespace {

// installed counts only while installedSet is true, and SetWebEngine sets that flag for a non-null
// engine only.
struct NodeLibrary {
    platform::HMODULE module = nullptr;
    WkeShutdownFn shutdown = nullptr;
    IWebEngine* engine = nullptr;     // the library's
    IWebEngine* installed = nullptr;  // a test's
    bool installedSet = false;
    // Chromium starts once per process: after a shutdown it cannot again.
    bool shutDown = false;
    std::string error;
    std::function<void()> pendingStart;
};

NodeLibrary& Node() {
    static NodeLibrary node;
    return node;
}

// Reads the /proc/self/exe link and doubles the buffer while the path fills it, because readlink
// does not report truncation. It returns the folder with its trailing slash, or an empty string
// when the link can't be read.
std::string ExecutableFolder() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            // A path without '/' gives npos + 1 = 0, which yields an empty folder, so the library
            // is then looked up by its bare name.
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Always returns false so callers can return its result. It leaves shutDown untouched, so a start
// that failed may be tried again.
bool Fail(const std::string& text) {
    NodeLibrary& node = Node();
    node.error = text;
    std::fprintf(stderr, "web engine unavailable: %s\n", text.c_str());
    if (node.module) {
        platform::FreeLibrary(node.module);
        node.module = nullptr;
    }
    node.shutdown = nullptr;
    node.engine = nullptr;
    return false;
}

}  // namespace

std::string DefaultNodeLibraryPath() {
    return ExecutableFolder() + "libnode.so";
}

std::string DefaultWebProfileFolder() {
    const std::string data = platform::XdgDataHome();
    if (data.empty()) return {};
    return data + "/FHVideoCompressor/webprofile";
}

bool WkeInitialize(const std::string& libraryPath, const std::string& profileFolder) {
    NodeLibrary& node = Node();
    // After a successful start, a second call returns true without loading anything again.
    if (node.module) return node.engine != nullptr;
    if (node.shutDown) {
        node.error = "the engine runs once per process";
        return false;
    }
    node.module = platform::LoadLibrary(libraryPath);
    if (!node.module)
        return Fail("can't load " + libraryPath + ": " + platform::LastLibraryError());
    // Every export must be there, as each one is looked up by name.
    auto initialize = reinterpret_cast<WkeInitializeExFn>(
        platform::GetProcAddress(node.module, kWkeInitializeEx));
    if (!initialize) return Fail(std::string("wke api not found: ") + kWkeInitializeEx);
    node.shutdown =
        reinterpret_cast<WkeShutdownFn>(platform::GetProcAddress(node.module, kWkeShutdown));
    if (!node.shutdown) return Fail(std::string("wke api not found: ") + kWkeShutdown);
    auto getEngine =
        reinterpret_cast<WkeGetEngineFn>(platform::GetProcAddress(node.module, kWkeGetEngine));
    if (!getEngine) return Fail(std::string("wke api not found: ") + kWkeGetEngine);
    // The folder is checked only after the exports are found, so an empty folder still loads the
    // library and then unloads it.
    if (profileFolder.empty()) return Fail("no profile folder");
    if (initialize(profileFolder.c_str()) != 1) return Fail("the engine did not start");
    node.engine = getEngine();
    if (!node.engine) return Fail("the engine did not start");
    node.error.clear();
    return true;
}

bool WkeInitialize() {
    return WkeInitialize(DefaultNodeLibraryPath(), DefaultWebProfileFolder());
}

void WkeShutdown() {
    NodeLibrary& node = Node();
    if (!node.module) return;
    // The once-per-process mark is set only when the shutdown export actually ran on a started
    // engine.
    if (node.engine && node.shutdown) {
        node.shutdown();
        node.shutDown = true;
    }
    node.engine = nullptr;
    node.shutdown = nullptr;
    platform::FreeLibrary(node.module);
    node.module = nullptr;
}

const std::string& WkeLastError() {
    return Node().error;
}

IWebEngine* GetWebEngine() {
    NodeLibrary& node = Node();
    // A test's engine hides the library's engine and keeps a pending start from running.
    if (node.installedSet) return node.installed;
    RunPendingWebEngineStart();
    return node.engine;
}

void DeferWebEngineStart(std::function<void()> start) {
    Node().pendingStart = std::move(start);
}

void RunPendingWebEngineStart() {
    // Taken out first: the start may ask for the engine itself.
    const std::function<void()> start = std::exchange(Node().pendingStart, nullptr);
    if (start) start();
}

IWebEngine* SetWebEngine(IWebEngine* engine) {
    NodeLibrary& node = Node();
    // Returns what GetWebEngine would have answered, apart from the pending start, so a test can
    // put it back. Installing null returns to the library's engine.
    IWebEngine* previous = node.installedSet ? node.installed : node.engine;
    node.installed = engine;
    node.installedSet = engine != nullptr;
    return previous;
}

}  // namespace webengine
