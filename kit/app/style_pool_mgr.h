#pragma once

// The application's list of style pools. A window's "class" attribute is
// looked up in the pools pushed here (last pushed first) and then in the
// style pool of the application's current UI definition. A dialog pushes a
// private pool while it lives so that its layout's classes win over the
// global ones. UI thread only.

#include <string_view>
#include <vector>

#include "kit/app/style_pool.h"

namespace kit {

class SStylePoolMgr {
public:
    static SStylePoolMgr& Instance();

    // A pool searched before the ones pushed earlier; false for null or a
    // pool already there. The manager keeps a reference while it holds it.
    bool PushStylePool(SStylePool* pool);
    // False when the pool is not there.
    bool PopStylePool(SStylePool* pool);
    bool HasStylePool(const SStylePool* pool) const;
    size_t Count() const { return m_pools.size(); }
    // The attributes of the class; null when no pool defines it.
    const AttrList* GetStyle(std::wstring_view className) const;
    // Forgets every pushed pool.
    void Reset() { m_pools.clear(); }

private:
    std::vector<SAutoRefPtr<SStylePool>> m_pools;
};

}  // namespace kit
