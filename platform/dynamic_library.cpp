/*
 * Wraps dlopen, dlsym and dlclose behind Windows-style names. It keeps the loader's text for the
 * last failure in thread-local storage, so LastLibraryError reports only this thread's failures,
 * and a later success does not clear it.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

thread_local std::string t_lastError;

void Remember() {
    const char* text = ::dlerror();
    t_lastError = text != nullptr ? text : "";
}

}  // namespace

HMODULE LoadLibrary(const std::string& path) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        Remember();
    }
    return static_cast<HMODULE>(module);
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    ::dlerror();
    // dlerror was cleared just before, so a null export with no pending text is stored as an empty
    // reason.
    void* address = ::dlsym(module, name);
    if (address == nullptr) {
        Remember();
    }
    return address;
}

bool FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        return false;
    }
    if (::dlclose(module) != 0) {
        Remember();
        return false;
    }
    return true;
}

std::string LastLibraryError() {
    return t_lastError;
}

}  // namespace platform
