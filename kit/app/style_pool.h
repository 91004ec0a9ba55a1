#pragma once

// Named attribute sets. A style pool maps a class name ("class" attribute
// of layout elements) to the attributes it stands for; a window applies its
// class's attributes before its own.
//
//   <style>
//     <class name="tip_btn_certain" size="76,30" colorText="#ffffff"/>
//   </style>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/attr_parsers.h"
#include "kit/core/obj_ref.h"
#include "kit/res/xml.h"

namespace kit {

using AttrList = std::vector<std::pair<std::wstring, std::wstring>>;

// The attributes of an element, in document order, optionally without some.
AttrList AttributesOf(SXmlNode node, std::initializer_list<std::wstring_view> skip = {});

class SStylePool : public TObjRefImpl<IObjRef> {
public:
    // Adds the classes of a "style" element (each child with a "name"); a
    // class defined again replaces the earlier one. Returns the count added.
    int Init(SXmlNode styleElement);
    void AddStyle(const std::wstring& className, AttrList attributes);
    // Null when the pool has no such class.
    const AttrList* GetStyle(std::wstring_view className) const;
    void Clear() { m_styles.clear(); }
    size_t Count() const { return m_styles.size(); }

private:
    std::map<std::wstring, AttrList, attr::NameLess> m_styles;
};

}  // namespace kit
