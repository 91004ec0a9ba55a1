/*
 * Holds a stack of style pools with shared ownership, searched newest first and then falling back
 * to the application's UI-definition pool. Push and pop check that they run on the UI thread.
 */
#include "kit/app/style_pool_mgr.h"

#include <algorithm>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"

namespace kit {

SStylePoolMgr& SStylePoolMgr::Instance() {
    static SStylePoolMgr instance;
    return instance;
}

bool SStylePoolMgr::PushStylePool(SStylePool* pool) {
    KIT_ASSERT_UI_THREAD();
    // Refusing duplicates means one Pop always removes a pool completely.
    if (!pool || HasStylePool(pool)) return false;
    m_pools.emplace_back(pool);
    return true;
}

bool SStylePoolMgr::PopStylePool(SStylePool* pool) {
    KIT_ASSERT_UI_THREAD();
    const auto found = std::find_if(m_pools.begin(), m_pools.end(),
                                    [pool](const auto& p) { return p.get() == pool; });
    if (found == m_pools.end()) return false;
    m_pools.erase(found);
    return true;
}

bool SStylePoolMgr::HasStylePool(const SStylePool* pool) const {
    return std::any_of(m_pools.begin(), m_pools.end(),
                       [pool](const auto& p) { return p.get() == pool; });
}

const AttrList* SStylePoolMgr::GetStyle(std::wstring_view className) const {
    if (className.empty()) return nullptr;
    // Searching in reverse lets the pool pushed last win. For example, if pool A was pushed and
    // then B, and both define "btn", B's list is returned.
    for (auto it = m_pools.rbegin(); it != m_pools.rend(); ++it) {
        if (const AttrList* style = (*it)->GetStyle(className)) return style;
    }
    // Without an application object, a class no pushed pool defines gives null.
    const SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetUiDef().GetStylePool().GetStyle(className) : nullptr;
}

}  // namespace kit
