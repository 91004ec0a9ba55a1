#pragma once

// Skin pools: skins by name and scale. A pool holds skin definitions (the
// elements of a "skin" element) and makes each skin the first time it is
// asked for, then a scaled copy per scale. The manager searches the pools
// pushed on it (last pushed first) and then the skins of the application's
// current UI definition, which it keeps in step with that definition.
//
//   ISkinObj* skin = GETSKIN(L"gs_btn_close", GetScale());
//
// Skin kinds are made through the application's factories
// (RegisterSkinClass) first; the kit's own kinds ("imglist", "imgframe",
// "colorrect", "scrollbar", "gif") are always there. UI thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/ui_def.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_obj.h"

namespace kit {

// A new skin of the kind named like the XML element; null for an unknown kind.
SAutoRefPtr<ISkinObj> CreateSkinObject(const std::wstring& kind);

class SSkinPool : public TObjRefImpl<IObjRef> {
public:
    // Takes the children of a "skin" element, each a skin kind with a
    // "name"; a name defined again replaces the earlier skin. Returns the
    // number taken.
    int LoadSkins(SXmlNode skinElement);
    // A ready skin under its name, for the scale it draws at (other scales
    // get copies of it).
    bool AddSkin(ISkinObj* skin);
    bool HasSkin(const std::wstring& name) const;
    // The skin at `scale`; null when the pool has no such name or its
    // definition does not make a skin.
    ISkinObj* GetSkin(const std::wstring& name, int scale);
    void RemoveAll();
    size_t Count() const { return m_entries.size(); }

private:
    struct Entry {
        std::unique_ptr<SXmlDoc> def;  // null for skins added ready-made
        SAutoRefPtr<ISkinObj> source;  // made from `def`, or added
        bool failed = false;
        std::map<int, SAutoRefPtr<ISkinObj>> scaled;
    };
    std::map<std::wstring, Entry> m_entries;
};

class SSkinPoolMgr {
public:
    static SSkinPoolMgr& Instance();

    // A pool searched before the ones pushed earlier; false when it is there.
    bool PushSkinPool(SSkinPool* pool);
    bool PopSkinPool(SSkinPool* pool);
    ISkinObj* GetSkin(const std::wstring& name, int scale);
    // The pool that holds the current UI definition's skins.
    SSkinPool* GetUiDefPool();
    // Forgets every pool and the UI definition's skins.
    void Reset();

private:
    void SyncWithUiDef();

    std::vector<SAutoRefPtr<SSkinPool>> m_pools;
    SAutoRefPtr<SSkinPool> m_uiDefPool;
    SAutoRefPtr<SUiDefInfo> m_uiDefSeen;
    size_t m_uiDefDefsSeen = 0;
};

inline ISkinObj* GETSKIN(const std::wstring& name, int scale) {
    return SSkinPoolMgr::Instance().GetSkin(name, scale);
}

}  // namespace kit
