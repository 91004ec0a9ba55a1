/*
 * Loads the MediaInfo library with dlopen on the first query, resolves its five C functions and
 * runs each query as a new, open, get, close, delete cycle under a thread-local UTF-8 locale.
 * Loading happens once per instance through call_once; afterwards the handle and function pointers
 * are only read.
 */
#include "engine/io/media_info_lib.h"

#include <dlfcn.h>

#include <utility>

namespace {

// Information kinds of MediaInfo's C interface.
constexpr int kInfoName = 0;
constexpr int kInfoText = 1;

template <typename Fn>
Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// MediaInfo turns a wide path into bytes with the calling thread's locale.
// Paths are UTF-8 whatever the user's locale, so the query runs under a
// UTF-8 locale on this thread only.
class ThreadLocaleScope {
public:
    // uselocale returns the thread's previous locale, restored on destruction; a null locale (no
    // C.UTF-8) or a failed switch leaves the thread's locale as it was.
    explicit ThreadLocaleScope(locale_t locale)
        : previous_(locale != static_cast<locale_t>(nullptr) ? uselocale(locale)
                                                             : static_cast<locale_t>(nullptr)) {}
    ~ThreadLocaleScope() {
        if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

MediaInfoLib::MediaInfoLib(std::string libraryName) : name_(std::move(libraryName)) {}

MediaInfoLib::~MediaInfoLib() {
    if (handle_ != nullptr) dlclose(handle_);
    if (utf8Locale_ != static_cast<locale_t>(nullptr)) freelocale(utf8Locale_);
}

const MediaInfoLib& MediaInfoLib::Default() {
    // A function-local static: built once on first use, even from several threads, and unloaded at
    // process exit.
    static const MediaInfoLib instance;
    return instance;
}

void MediaInfoLib::Load() const {
    // RTLD_NOW resolves every symbol at open time; RTLD_LOCAL keeps the library's symbols out of
    // the global namespace.
    void* handle = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    new_ = Symbol<NewFn>(handle, "MediaInfo_New");
    open_ = Symbol<OpenFn>(handle, "MediaInfo_Open");
    get_ = Symbol<GetFn>(handle, "MediaInfo_Get");
    close_ = Symbol<HandleFn>(handle, "MediaInfo_Close");
    delete_ = Symbol<HandleFn>(handle, "MediaInfo_Delete");
    if (new_ == nullptr || open_ == nullptr || get_ == nullptr || close_ == nullptr ||
        delete_ == nullptr) {
        // handle_ stays null, so Available reports false and none of the pointers is ever called.
        new_ = nullptr;
        dlclose(handle);
        return;
    }
    handle_ = handle;
    utf8Locale_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
}

bool MediaInfoLib::Available() const {
    // Concurrent first callers wait until Load has finished.
    std::call_once(loadOnce_, [this] { Load(); });
    return handle_ != nullptr;
}

std::wstring MediaInfoLib::Query(const std::wstring& path, MediaInfoStream kind,
                                 const wchar_t* parameter) const {
    if (!Available() || parameter == nullptr) return {};
    const ThreadLocaleScope utf8(utf8Locale_);
    void* info = new_();
    if (info == nullptr) return {};
    std::wstring answer;
    // A non-zero answer counts as opened; close follows only such an open, while delete always
    // runs.
    if (open_(info, path.c_str()) != 0) {
        // The text belongs to the handle; copy it before closing.
        const wchar_t* text =
            get_(info, static_cast<int>(kind), 0, parameter, kInfoText, kInfoName);
        if (text != nullptr) answer = text;
        close_(info);
    }
    delete_(info);
    return answer;
}
