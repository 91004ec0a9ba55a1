/*
 * Makes skins by kind name and keeps them by name and scale. A pool stores each definition as its
 * own XML copy and builds the skin on the first GetSkin. It then keeps one scaled copy for each
 * requested scale. A definition of an unknown kind is marked failed and reported once. The manager
 * searches pushed pools from the last pushed, then a pool mirroring the application's current UI
 * definition, which loads only the skin definitions added since its previous sync.
 */
#include "kit/skin/skin_pool.h"

#include <algorithm>
#include <cstdio>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/skin/skin_color.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_imglist.h"
#include "kit/skin/skin_scrollbar.h"
#include "platform/utf.h"

namespace kit {

namespace {

template <typename T>
SAutoRefPtr<ISkinObj> Make() {
    return SAutoRefPtr<ISkinObj>::Adopt(new T());
}

}  // namespace

SAutoRefPtr<ISkinObj> CreateSkinObject(const std::wstring& kind) {
    if (SApplication* app = SApplication::getSingletonPtr()) {
        // Factories registered with the application are tried first, so they can take a built-in
        // kind's name.
        SAutoRefPtr<SObject> object = app->CreateSkinByName(kind);
        if (object) return SAutoRefPtr<ISkinObj>(static_cast<ISkinObj*>(object.get()));
    }
    struct Builtin {
        const wchar_t* name;
        SAutoRefPtr<ISkinObj> (*make)();
    };
    static constexpr Builtin kBuiltins[] = {
        {L"imglist", &Make<SSkinImgList>},
        {L"imgframe", &Make<SSkinImgFrame>},
        {L"colorrect", &Make<SSkinColorRect>},
        {L"scrollbar", &Make<SSkinScrollbar>},
        {L"gif", &Make<SSkinGif>},
    };
    for (const Builtin& b : kBuiltins) {
        // The first built-in whose name matches the element name makes the skin.
        if (attr::NameEquals(kind, b.name)) return b.make();
    }
    return nullptr;
}

// --- SSkinPool ---

int SSkinPool::LoadSkins(SXmlNode skinElement) {
    int taken = 0;
    for (SXmlNode node = skinElement.FirstChild(); node; node = node.NextSibling()) {
        const std::wstring name = node.AttributeValue(L"name");
        if (name.empty()) {
            std::fprintf(stderr, "kit: a \"%s\" skin without a name is skipped\n",
                         platform::WideToUtf8(node.Name()).c_str());
            continue;
        }
        Entry entry;
        entry.def = std::make_unique<SXmlDoc>();
        // The node is copied so the definition outlives the caller's document.
        entry.def->Root().AppendCopy(node);
        // A repeated name replaces the whole entry, dropping its made skin and any scaled copies.
        m_entries[name] = std::move(entry);
        ++taken;
    }
    return taken;
}

bool SSkinPool::AddSkin(ISkinObj* skin) {
    // Nameless skins are refused. A name already present is replaced along with its cached copies.
    if (!skin || skin->GetName().empty()) return false;
    Entry entry;
    entry.source = skin;
    m_entries[skin->GetName()] = std::move(entry);
    return true;
}

bool SSkinPool::HasSkin(const std::wstring& name) const {
    return m_entries.count(name) != 0;
}

ISkinObj* SSkinPool::GetSkin(const std::wstring& name, int scale) {
    KIT_ASSERT_UI_THREAD();
    const auto found = m_entries.find(name);
    if (found == m_entries.end()) return nullptr;
    Entry& entry = found->second;
    // Entries from LoadSkins always have def, and entries from AddSkin always have source, so def
    // is set here. The failed flag stops a second attempt and a second log line.
    if (!entry.source && !entry.failed) {
        const SXmlNode node = entry.def->RootElement();
        entry.source = CreateSkinObject(node.Name());
        if (entry.source) {
            entry.source->InitFromXml(node);
        } else {
            entry.failed = true;
            std::fprintf(stderr, "kit: skin \"%s\" is of the unknown kind \"%s\"\n",
                         platform::WideToUtf8(name).c_str(),
                         platform::WideToUtf8(node.Name()).c_str());
        }
    }
    if (!entry.source) return nullptr;
    // The source itself serves its own scale. Other scales get a copy.
    if (scale == entry.source->GetScale()) return entry.source.get();
    auto& scaled = entry.scaled[scale];
    // operator[] creates an empty slot, filled once. Example: source at 100 asked for 150 twice
    // makes one copy and returns it both times.
    if (!scaled) scaled = entry.source->Scale(scale);
    return scaled.get();
}

void SSkinPool::RemoveAll() {
    m_entries.clear();
}

// --- SSkinPoolMgr ---

SSkinPoolMgr& SSkinPoolMgr::Instance() {
    static SSkinPoolMgr instance;
    return instance;
}

bool SSkinPoolMgr::PushSkinPool(SSkinPool* pool) {
    // Refuses null and a pool already pushed.
    if (!pool || std::any_of(m_pools.begin(), m_pools.end(),
                             [pool](const auto& p) { return p.get() == pool; })) {
        return false;
    }
    // The back of the list is searched first by GetSkin.
    m_pools.emplace_back(pool);
    return true;
}

bool SSkinPoolMgr::PopSkinPool(SSkinPool* pool) {
    const auto found = std::find_if(m_pools.begin(), m_pools.end(),
                                    [pool](const auto& p) { return p.get() == pool; });
    if (found == m_pools.end()) return false;
    m_pools.erase(found);
    return true;
}

void SSkinPoolMgr::SyncWithUiDef() {
    SApplication* app = SApplication::getSingletonPtr();
    SUiDefInfo* uiDef = app ? &app->GetUiDef() : nullptr;
    // A new pool is started when none exists yet or the application's definition object changed,
    // including when the application is gone.
    if (!m_uiDefPool || uiDef != m_uiDefSeen.get()) {
        // Holding the definition keeps its address from being reused by a
        // later one while this pool mirrors it.
        m_uiDefPool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        m_uiDefSeen = uiDef;
        m_uiDefDefsSeen = 0;
    }
    // Without an application, the pool stays empty.
    if (!uiDef) return;
    const auto& defs = uiDef->GetSkinDefs();
    // Example: with 3 definitions seen and 5 now present, only indices 3 and 4 are loaded.
    for (; m_uiDefDefsSeen < defs.size(); ++m_uiDefDefsSeen) {
        m_uiDefPool->LoadSkins(defs[m_uiDefDefsSeen].RootElement());
    }
}

SSkinPool* SSkinPoolMgr::GetUiDefPool() {
    SyncWithUiDef();
    return m_uiDefPool.get();
}

ISkinObj* SSkinPoolMgr::GetSkin(const std::wstring& name, int scale) {
    // An empty name returns null without syncing the UI definition.
    if (name.empty()) return nullptr;
    for (auto it = m_pools.rbegin(); it != m_pools.rend(); ++it) {
        // The first pool holding the name answers, even when its skin cannot be made, so later
        // pools are not asked.
        if ((*it)->HasSkin(name)) return (*it)->GetSkin(name, scale);
    }
    // Each miss in the pushed pools syncs with the UI definition before looking there.
    return GetUiDefPool()->GetSkin(name, scale);
}

void SSkinPoolMgr::Reset() {
    m_pools.clear();
    m_uiDefPool.Reset();
    m_uiDefSeen.Reset();
    m_uiDefDefsSeen = 0;
}

}  // namespace kit
