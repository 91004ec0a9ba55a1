/*
 * Loads a UI definition from XML into the default font, string and colour tables, skin copies,
 * style pool and per-class default attributes. InitFromXml reads the font, then handles each table
 * kind in a fixed order. For each element it resolves a "src" reference to another document and
 * passes the table to the matching Add method. The Get methods read the stored results back.
 */
#include "kit/app/ui_def.h"

#include "kit/app/application.h"
#include "kit/app/theme_style.h"
#include "kit/core/attr_parsers.h"

namespace kit {

namespace {

// The element's table: the root of its "src" document when it names one
// (kept alive in `holder`), else the element itself.
SXmlNode TableOf(const SApplication& app, SXmlNode element, SXmlDoc& holder) {
    const std::wstring src = element.AttributeValue(L"src");
    if (src.empty()) return element;
    // A failed load gives a null node, and the caller then skips that element.
    if (!app.LoadXml(holder, src)) return SXmlNode();
    // The returned node belongs to `holder`, which must outlive every use of it.
    return holder.RootElement();
}

}  // namespace

// The pool starts with the single reference from new, adopted by m_stylePool.
SUiDefInfo::SUiDefInfo() : m_stylePool(SAutoRefPtr<SStylePool>::Adopt(new SStylePool())) {}

bool SUiDefInfo::Init(const SApplication& app, const std::wstring& resName) {
    SXmlDoc doc;
    // `doc` lives until InitFromXml returns, which covers every use of its root.
    if (!app.LoadXml(doc, resName)) return false;
    return InitFromXml(app, doc.RootElement());
}

bool SUiDefInfo::InitFromXml(const SApplication& app, SXmlNode uidef) {
    if (!uidef) return false;
    if (const SXmlNode font = uidef.Child(L"font")) {
        // Each font attribute is kept as before when missing; a size that does not parse as an
        // integer is also ignored.
        m_defFont.face = font.AttributeValue(L"face", m_defFont.face);
        if (const auto size = attr::ParseInt(font.AttributeValue(L"size"))) {
            m_defFont.size = *size;
        }
    }
    struct Part {
        const wchar_t* name;
        int (SUiDefInfo::*add)(SXmlNode);
    };
    // Tables are handled by kind in this order, with all strings first, regardless of document
    // order. "style" comes before "themeStyle", so a theme class replaces a plain class of the
    // same name through SStylePool::AddStyle.
    static constexpr Part kParts[] = {{L"string", &SUiDefInfo::AddStrings},
                                      {L"color", &SUiDefInfo::AddColors},
                                      {L"skin", &SUiDefInfo::AddSkins},
                                      {L"style", &SUiDefInfo::AddStyles},
                                      {L"themeStyle", &SUiDefInfo::AddThemeStyles},
                                      {L"objattr", &SUiDefInfo::AddObjAttrs}};
    for (const Part& part : kParts) {
        for (SXmlNode element = uidef.Child(part.name); element;
             element = element.NextSibling(part.name)) {
            // `holder` is new for each element and is destroyed at the end of the iteration,
            // together with any "src" document it loaded.
            SXmlDoc holder;
            if (const SXmlNode table = TableOf(app, element, holder)) {
                (this->*part.add)(table);
            }
        }
    }
    return true;
}

int SUiDefInfo::AddStrings(SXmlNode table) {
    int added = 0;
    for (SXmlNode entry = table.FirstChild(); entry; entry = entry.NextSibling()) {
        const SXmlAttr value = entry.Attribute(L"value");
        // The "value" attribute is preferred over the element text. A repeated name overwrites the
        // earlier entry, yet still counts as added.
        m_strings[entry.Name()] = value ? value.Value() : entry.Text();
        ++added;
    }
    return added;
}

int SUiDefInfo::AddColors(SXmlNode table) {
    int added = 0;
    for (SXmlNode entry = table.FirstChild(); entry; entry = entry.NextSibling()) {
        const SXmlAttr value = entry.Attribute(L"value");
        // Colours that do not parse are skipped and not counted.
        if (const auto color = attr::ParseColor(value ? value.Value() : entry.Text())) {
            m_colors[entry.Name()] = *color;
            ++added;
        }
    }
    return added;
}

int SUiDefInfo::AddSkins(SXmlNode table) {
    SXmlDoc copy;
    // Kept as a copy because the table may belong to a holder document that is destroyed once this
    // call returns.
    copy.Root().AppendCopy(table);
    int added = 0;
    for (SXmlNode skin = table.FirstChild(); skin; skin = skin.NextSibling()) ++added;
    m_skinDefs.push_back(std::move(copy));
    return added;
}

int SUiDefInfo::AddStyles(SXmlNode table) {
    return m_stylePool->Init(table);
}

int SUiDefInfo::AddThemeStyles(SXmlNode table) {
    const size_t before = m_stylePool->Count();
    ApplyThemeStyle(table, m_stylePool.get());
    // Counts only classes new to the pool. For example, with 5 classes in the pool and a theme
    // block defining 3 of which 2 already exist, the result is 1.
    return static_cast<int>(m_stylePool->Count() - before);
}

int SUiDefInfo::AddObjAttrs(SXmlNode table) {
    int added = 0;
    for (SXmlNode cls = table.FirstChild(); cls; cls = cls.NextSibling()) {
        // operator[] creates the class's list on first sight; the same class in several tables
        // merges into one list.
        AttrList& defaults = m_objAttrs[cls.Name()];
        for (auto& [name, value] : AttributesOf(cls)) {
            bool replaced = false;
            for (auto& existing : defaults) {
                // Names match through attr::NameEquals. A match keeps its position and takes the
                // new value, and only an unmatched name is appended.
                if (attr::NameEquals(existing.first, name)) {
                    existing.second = value;
                    replaced = true;
                }
            }
            if (!replaced) defaults.emplace_back(name, value);
        }
        // Counts classes, not attributes.
        ++added;
    }
    return added;
}

std::optional<std::wstring> SUiDefInfo::GetString(std::wstring_view name) const {
    // std::less<> allows lookup by string_view without building a string; names match exactly.
    const auto found = m_strings.find(name);
    if (found == m_strings.end()) return std::nullopt;
    return found->second;
}

std::optional<COLORREF> SUiDefInfo::GetColor(std::wstring_view name) const {
    const auto found = m_colors.find(name);
    if (found == m_colors.end()) return std::nullopt;
    return found->second;
}

const AttrList* SUiDefInfo::GetObjDefAttr(std::wstring_view className) const {
    const auto found = m_objAttrs.find(std::wstring(className));
    return found == m_objAttrs.end() ? nullptr : &found->second;
}

}  // namespace kit
