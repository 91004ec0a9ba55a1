#include "app/lang/tr.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {

std::mutex g_hookMutex;
// Replaced as a whole, so a caller keeps the hook it took even while another
// thread installs a new one.
std::shared_ptr<const TranslateHook> g_hook;

std::shared_ptr<const TranslateHook> CurrentHook() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_hook;
}

}  // namespace

std::wstring Tr(const std::wstring& text, const std::wstring& context) {
    const std::shared_ptr<const TranslateHook> hook = CurrentHook();
    if (!hook) {
        return text;
    }
    return (*hook)(text, context);
}

void SetTranslateHook(TranslateHook hook) {
    std::shared_ptr<const TranslateHook> next;
    if (hook) {
        next = std::make_shared<const TranslateHook>(std::move(hook));
    }
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(next);
}
