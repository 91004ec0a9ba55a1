/*
 * Holds a process-wide theme name behind a mutex and loads the matching theme block of a
 * themeStyle element into a style pool.
 */
#include "kit/app/theme_style.h"

#include <mutex>

#include "kit/app/application.h"
#include "kit/core/attr_parsers.h"

namespace kit {

namespace {

// Guards every read and write of the name returned by ThemeName.
std::mutex g_themeMutex;

std::wstring& ThemeName() {
    static std::wstring name = L"default";
    return name;
}

}  // namespace

std::wstring GetThemeName() {
    std::lock_guard<std::mutex> lock(g_themeMutex);
    // Returns a copy made under the lock, so the caller never sees a name halfway through a
    // change.
    return ThemeName();
}

void SetThemeName(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(g_themeMutex);
    ThemeName() = name;
}

int ApplyThemeStyle(SXmlNode themeStyle, SStylePool* pool) {
    if (!themeStyle || !themeStyle.FirstChild()) return -1;
    // The name is read once, so every child is compared with the same value even if another thread
    // changes it during the loop.
    const std::wstring theme = GetThemeName();
    for (SXmlNode child = themeStyle.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement() || !attr::NameEquals(child.Name(), L"style")) continue;
        if (child.AttributeValue(L"theme") != theme) continue;
        if (!pool) {
            SApplication* app = SApplication::getSingletonPtr();
            // Without an application and without an explicit pool, nothing is loaded, yet the
            // result is still 0.
            if (!app) return 0;
            pool = &app->GetUiDef().GetStylePool();
        }
        pool->Init(child);
        // Only the first matching block is loaded; later blocks for the same theme are ignored.
        break;
    }
    return 0;
}

}  // namespace kit
