// The exports of "libnode.so" (webengine/node_exports.h).

#include <memory>

#include "webengine/node_exports.h"
#include "webengine/qt/qt_web_engine.h"

namespace {

// One engine per loaded library, held in a function-local static.
std::unique_ptr<webengine::qt::QtWebEngine>& Engine() {
    static std::unique_ptr<webengine::qt::QtWebEngine> engine;
    return engine;
}

}  // namespace

extern "C" {

// A second start returns 1, keeps the running engine and ignores the new folder.
__attribute__((visibility("default"))) int wkeInitializeEx(const char* profileFolder) {
    if (Engine()) return 1;
    if (!profileFolder) return 0;
    Engine() = webengine::qt::QtWebEngine::Create(profileFolder);
    return Engine() ? 1 : 0;
}

// After the reset, wkeGetEngine returns null until wkeInitializeEx runs again.
__attribute__((visibility("default"))) void wkeShutdown() {
    Engine().reset();
}

__attribute__((visibility("default"))) webengine::IWebEngine* wkeGetEngine() {
    return Engine().get();
}

}  // extern "C"
