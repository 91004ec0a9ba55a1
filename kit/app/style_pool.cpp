/*
 * Builds attribute lists from XML elements and keeps them in a style pool, keyed by class name and
 * ordered by attr::NameLess; windows look these lists up by class name.
 */
#include "kit/app/style_pool.h"

namespace kit {

AttrList AttributesOf(SXmlNode node, std::initializer_list<std::wstring_view> skip) {
    AttrList list;
    for (SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) {
        std::wstring name = a.Name();
        bool skipped = false;
        // Each attribute name is checked against every skip entry with attr::NameEquals; a name
        // matching any entry is dropped.
        for (const auto s : skip) skipped = skipped || attr::NameEquals(name, s);
        if (!skipped) list.emplace_back(std::move(name), a.Value());
    }
    return list;
}

int SStylePool::Init(SXmlNode styleElement) {
    int added = 0;
    for (SXmlNode cls = styleElement.FirstChild(); cls; cls = cls.NextSibling()) {
        const std::wstring name = cls.AttributeValue(L"name");
        // Children without a "name" are neither stored nor counted.
        if (name.empty()) continue;
        AddStyle(name, AttributesOf(cls, {L"name"}));
        ++added;
    }
    return added;
}

void SStylePool::AddStyle(const std::wstring& className, AttrList attributes) {
    // A redefined class replaces the whole earlier list; the two lists are not merged.
    m_styles[className] = std::move(attributes);
}

const AttrList* SStylePool::GetStyle(std::wstring_view className) const {
    const auto found = m_styles.find(std::wstring(className));
    // The pointer stays valid until that class is replaced or the pool is cleared.
    return found == m_styles.end() ? nullptr : &found->second;
}

}  // namespace kit
