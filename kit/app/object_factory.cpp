/*
 * Keeps one owned factory per pair of object type and name, and uses the same key for
 * registration, lookup, creation and base-name queries. Names within a key are ordered by
 * attr::NameLess, so two names that it treats as equal share an entry. ClassChain follows
 * base-class names from entry to entry within the asked type until a name has no entry.
 */
#include "kit/app/object_factory.h"

namespace kit {

bool SObjectFactoryMgr::RegisterFactory(const SObjectFactory& factory) {
    const SObjectInfo info = factory.GetObjectInfo();
    if (info.name.empty()) return false;
    Key key{info.type, info.name};
    if (m_factories.count(key) != 0) return false;
    // The manager stores the factory's Clone, so the caller's factory may be a temporary that is
    // gone once registration returns. The key is moved only after the count check has used it.
    m_factories.emplace(std::move(key), factory.Clone());
    return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info) {
    return m_factories.erase(Key{info.type, info.name}) != 0;
}

bool SObjectFactoryMgr::HasFactory(const SObjectInfo& info) const {
    return m_factories.count(Key{info.type, info.name}) != 0;
}

SAutoRefPtr<SObject> SObjectFactoryMgr::CreateObject(const SObjectInfo& info) const {
    const auto found = m_factories.find(Key{info.type, info.name});
    return found == m_factories.end() ? SAutoRefPtr<SObject>() : found->second->NewObject();
}

std::wstring SObjectFactoryMgr::BaseClassNameOf(const SObjectInfo& info) const {
    const auto found = m_factories.find(Key{info.type, info.name});
    return found == m_factories.end() ? std::wstring() : found->second->BaseClassName();
}

std::vector<std::wstring> SObjectFactoryMgr::ClassChain(const SObjectInfo& info) const {
    std::vector<std::wstring> chain;
    std::wstring name = info.name;
    // Bounded: a cycle of base names must not loop.
    while (!name.empty() && chain.size() < 64) {
        // Each base is looked up under the original info.type, so a chain never crosses from one
        // type to another. For example, if "B" is a root base of "A", the chain is {A, B}; it
        // stops at the first base with no entry.
        const auto found = m_factories.find(Key{info.type, name});
        if (found == m_factories.end()) break;
        // Pushes the name the factory reports, which is not always the spelling the caller passed
        // in.
        chain.push_back(found->second->GetObjectInfo().name);
        name = found->second->BaseClassName();
    }
    return chain;
}

}  // namespace kit
