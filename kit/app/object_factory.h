#pragma once

// Object factories: how the kit creates a window or skin from its XML name.
// An entry holds the XML name, the base class's name, the creation and a
// clone of itself. Registration never replaces an entry already there: the
// first registration of a name wins. Names match without regard to case;
// windows and skins have separate name spaces.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/attr_parsers.h"
#include "kit/wnd/sobject.h"

namespace kit {

struct SObjectInfo {
    std::wstring name;
    int type = Undef;
};

class SObjectFactory {
public:
    virtual ~SObjectFactory() = default;
    // A new object with one reference, adopted by the returned pointer.
    virtual SAutoRefPtr<SObject> NewObject() const = 0;
    virtual std::wstring BaseClassName() const = 0;
    virtual SObjectInfo GetObjectInfo() const = 0;
    virtual std::unique_ptr<SObjectFactory> Clone() const = 0;
};

template <typename T>
class TplSObjectFactory : public SObjectFactory {
public:
    SAutoRefPtr<SObject> NewObject() const override { return SAutoRefPtr<SObject>::Adopt(new T()); }
    std::wstring BaseClassName() const override {
        const LPCWSTR base = T::BaseClassName();
        return base ? base : L"";
    }
    SObjectInfo GetObjectInfo() const override { return {T::GetClassName(), T::GetClassType()}; }
    std::unique_ptr<SObjectFactory> Clone() const override {
        return std::make_unique<TplSObjectFactory<T>>();
    }
};

class SObjectFactoryMgr {
public:
    // False (and nothing changes) when the name is taken.
    bool RegisterFactory(const SObjectFactory& factory);
    bool UnregisterFactory(const SObjectInfo& info);
    bool HasFactory(const SObjectInfo& info) const;
    // Null for an unknown name.
    SAutoRefPtr<SObject> CreateObject(const SObjectInfo& info) const;
    // Empty for an unknown name or a root class.
    std::wstring BaseClassNameOf(const SObjectInfo& info) const;
    // The class and its registered bases, the class first.
    std::vector<std::wstring> ClassChain(const SObjectInfo& info) const;

private:
    using Key = std::pair<int, std::wstring>;
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const {
            if (a.first != b.first) return a.first < b.first;
            return attr::NameLess()(a.second, b.second);
        }
    };
    std::map<Key, std::unique_ptr<SObjectFactory>, KeyLess> m_factories;
};

}  // namespace kit
