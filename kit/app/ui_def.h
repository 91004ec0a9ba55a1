#pragma once

// A UI definition: the default font, the string and colour tables, the skin
// definitions, the style pool and default attributes per control class
// ("objattr"). The application's current definition comes from the resource
// handed to AddResProvider ("uidef:xml_init"):
//
//   <uidef>
//     <font face="微软雅黑" size="14"/>
//     <string src="values:string"/>      (or the entries inline)
//     <color src="values:color"/>
//     <skin src="values:skin"/>
//     <style src="values:style"/>
//     <themeStyle src="values:theme_style"/>   (the current theme's classes)
//     <objattr>
//       <button cursor="hand"/>
//     </objattr>
//   </uidef>
//
// A string table holds <title value="..."/> entries, a colour table
// <red value="#FF0000"/> entries. Later entries replace earlier ones.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/app/style_pool.h"
#include "kit/core/color.h"
#include "kit/core/obj_ref.h"
#include "kit/res/xml.h"

namespace kit {

class SApplication;

struct SFontSpec {
    std::wstring face;
    int size = 0;
};

class SUiDefInfo : public TObjRefImpl<IObjRef> {
public:
    SUiDefInfo();

    // Reads the definition document `resName` ("TYPE:name") through the
    // application's providers. False when it cannot be loaded.
    bool Init(const SApplication& app, const std::wstring& resName);
    // The same from a document already loaded; "src" references are loaded
    // through `app`.
    bool InitFromXml(const SApplication& app, SXmlNode uidef);

    const SFontSpec& GetDefFont() const { return m_defFont; }
    void SetDefFont(SFontSpec font) { m_defFont = std::move(font); }

    // Each takes the table element itself ("string", "color", "skin",
    // "style", "themeStyle", "objattr"); returns the number of entries taken
    // (for theme styles, the classes new to the style pool).
    int AddStrings(SXmlNode table);
    int AddColors(SXmlNode table);
    int AddSkins(SXmlNode table);
    int AddStyles(SXmlNode table);
    int AddThemeStyles(SXmlNode table);
    int AddObjAttrs(SXmlNode table);

    std::optional<std::wstring> GetString(std::wstring_view name) const;
    std::optional<COLORREF> GetColor(std::wstring_view name) const;
    SStylePool& GetStylePool() { return *m_stylePool; }
    const SStylePool& GetStylePool() const { return *m_stylePool; }
    // Default attributes of the class itself (no base classes); null when none.
    const AttrList* GetObjDefAttr(std::wstring_view className) const;
    // Copies of the skin elements, in the order they were added; the skin
    // pool builds skins from them.
    const std::vector<SXmlDoc>& GetSkinDefs() const { return m_skinDefs; }

private:
    SFontSpec m_defFont;
    std::map<std::wstring, std::wstring, std::less<>> m_strings;
    std::map<std::wstring, COLORREF, std::less<>> m_colors;
    SAutoRefPtr<SStylePool> m_stylePool;
    std::map<std::wstring, AttrList, attr::NameLess> m_objAttrs;
    std::vector<SXmlDoc> m_skinDefs;
};

}  // namespace kit
