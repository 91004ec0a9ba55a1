/*
 * Lints an application's embedded UI resources and its source code, and reports each problem as a
 * wide-string message in a Problems list. The constructor gathers the shared state once: resource
 * names offered by the PE provider, skin names from the UI definition and the system skin XML, and
 * a sorted, de-duplicated list of widget names taken from the layouts. Each Check method is const,
 * reads only that state and the application, and can run in any order. CheckIndex checks the index
 * file against the embedded files. CheckReferences, CheckLayoutTexts and CheckCode re-parse the
 * documents or scan source files, and flag undefined references or CJK text that has no
 * translation.
 */
#include "tests/resources/resource_lint.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "kit/core/attr_parsers.h"
#include "kit/res/res_name.h"
#include "kit/res/res_provider.h"
#include "kit/res/xml.h"
#include "platform/utf.h"

namespace reslint {

namespace {

namespace fs = std::filesystem;

// Resource types parsed as XML documents. CheckIndex reports a group that is in neither this list
// nor kImageGroups as unknown.
constexpr std::wstring_view kXmlGroups[] = {L"UIDEF",       L"LAYOUT",     L"SMENUEX",
                                            L"values",      L"lang",       L"XML",
                                            L"UIDEFGLOBAL", L"LANGGLOBAL", L"LAYOUTGLOBAL"};
// Image types are checked only by their leading bytes in LooksLikeImage, never decoded.
constexpr std::wstring_view kImageGroups[] = {L"PNG", L"PNGTIP", L"ICON", L"PNGGLOBAL",
                                              L"PNGSYSTEM"};
// Groups whose documents hold windows (layouts, menus, the kit's own boxes).
constexpr std::wstring_view kLayoutGroups[] = {L"LAYOUT", L"LAYOUTGLOBAL", L"SMENUEX", L"XML"};
// Attributes whose values are shown to the user, so CheckLayoutTexts checks each one for a missing
// translation.
constexpr std::wstring_view kTextAttributes[] = {L"text", L"tip", L"toolTip", L"title", L"cueText"};
// Children of a layout's top element that define rather than show.
constexpr std::wstring_view kLocalDefinitions[] = {L"skin", L"style", L"themeStyle"};

// Matches with the kit's NameEquals rather than exact equality, so group and element names follow
// the kit's own name comparison.
template <size_t N>
bool IsOneOf(std::wstring_view text, const std::wstring_view (&set)[N]) {
    return std::any_of(std::begin(set), std::end(set),
                       [&](std::wstring_view item) { return kit::attr::NameEquals(item, text); });
}

// Matches any attribute name with the suffix, such as "skin" or "focusSkin"; a name shorter than
// four characters never matches. CheckReferences treats such attributes as skin references.
bool EndsWithSkin(std::wstring_view name) {
    constexpr std::wstring_view kSkin = L"skin";
    return name.size() >= kSkin.size() &&
           kit::attr::NameEquals(name.substr(name.size() - kSkin.size()), kSkin);
}

// Accepts a file whose bytes start with one of the fixed signatures, or whose first 512 bytes
// contain "<svg", so an SVG with a prolog still passes. Empty input matches nothing and returns
// false.
bool LooksLikeImage(const std::vector<std::uint8_t>& bytes) {
    // Each char is compared as an unsigned byte, so signature bytes above 0x7F compare equal
    // whether char is signed or not.
    auto startsWith = [&](std::string_view magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (startsWith("\x89PNG\r\n\x1a\n") || startsWith("GIF87a") || startsWith("GIF89a") ||
        startsWith(std::string_view("\0\0\1\0", 4))) {
        return true;
    }
    // Vector artwork, drawn at the scale in use.
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 512));
    return head.find("<svg") != std::string::npos;
}

// Turns the escapes of a matched literal body into characters, so the text can be looked up in the
// translations. \n, \t and \r become control characters; any other escaped character is kept as it
// is, so the body a\"b gives a"b. A backslash at the very end is kept.
std::wstring Unescape(const std::wstring& literal) {
    std::wstring out;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != L'\\' || i + 1 == literal.size()) {
            out += literal[i];
            continue;
        }
        // The pre-increment consumes the escaped character, so the loop's own ++i moves past the
        // pair.
        const wchar_t next = literal[++i];
        switch (next) {
            case L'n':
                out += L'\n';
                break;
            case L't':
                out += L'\t';
                break;
            case L'r':
                out += L'\r';
                break;
            default:
                out += next;
                break;
        }
    }
    return out;
}

// The code without its comments (string and character literals kept), so
// that examples in comments are not taken for code.
std::wstring StripComments(const std::wstring& code) {
    std::wstring out;
    out.reserve(code.size());
    for (size_t i = 0; i < code.size(); ++i) {
        const wchar_t c = code[i];
        if (c == L'"' || c == L'\'') {
            out += c;
            for (++i; i < code.size() && code[i] != c; ++i) {
                out += code[i];
                // A backslash and the character after it are copied together, so an escaped quote
                // does not end the literal.
                if (code[i] == L'\\' && i + 1 < code.size()) out += code[++i];
            }
            if (i < code.size()) out += code[i];
        } else if (c == L'/' && i + 1 < code.size() && code[i + 1] == L'/') {
            while (i < code.size() && code[i] != L'\n') ++i;
            // The inner loop stops on the newline and the for's ++i then skips it, so it is
            // written back here.
            out += L'\n';
        } else if (c == L'/' && i + 1 < code.size() && code[i + 1] == L'*') {
            const size_t close = code.find(L"*/", i + 2);
            i = close == std::wstring::npos ? code.size() : close + 1;
            out += L' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// A text counts as untranslated when CJK characters remain in it. This is the test
// CountUntranslated, CheckLayoutTexts and CheckCode use.
bool HasCjk(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) {
        const auto u = static_cast<std::uint32_t>(c);
        return (u >= 0x2E80 && u <= 0x9FFF) ||  // radicals, punctuation, kana, unified ideographs
               (u >= 0xF900 && u <= 0xFAFF) ||  // compatibility ideographs
               (u >= 0xFF00 && u <= 0xFFEF) ||  // full-width forms
               (u >= 0x20000 && u <= 0x3FFFF);  // extensions
    });
}

// Walks the sibling chain and recurses into children. A window whose IsVisible(kit::TRUE) is false
// is skipped together with its whole subtree. Each visible window adds up to 2: one for its text
// and one for its tooltip.
int CountUntranslated(const kit::SWindow* first) {
    int count = 0;
    for (const kit::SWindow* w = first; w; w = w->GetNextSibling()) {
        if (!w->IsVisible(kit::TRUE)) continue;
        if (HasCjk(w->GetWindowText())) ++count;
        if (HasCjk(w->GetToolTipText())) ++count;
        count += CountUntranslated(w->GetFirstChild());
    }
    return count;
}

// One loaded XML resource; Where() gives the "TYPE:name" label that starts every message about it.
struct ResourceLint::Doc {
    std::wstring type;
    std::wstring name;
    kit::SXmlDoc xml;

    std::wstring Where() const { return type + L":" + name; }
};

ResourceLint::ResourceLint(const kit::SApplication& app, kit::HINSTANCE resources)
    : m_app(app), m_resources(resources) {
    // If the provider fails to initialise, m_resourceNames stays empty. Every indexed entry is
    // then reported as unreachable, and every reference as not indexed.
    auto provider = kit::CreateResProvider(kit::RES_PE);
    if (provider->Init(reinterpret_cast<kit::WPARAM>(resources), 0)) {
        m_resourceNames = provider->GetResourceNames();
    }
    // Skin attribute checks, and the reporting of values:skin references, happen only when one of
    // these two skin tables is present.
    for (const std::wstring& res : m_resourceNames) {
        if (kit::attr::NameEquals(res, L"values:skin") ||
            kit::attr::NameEquals(res, L"UIDEFGLOBAL:global_skin")) {
            m_hasSkinDefs = true;
        }
    }
    // Takes the name attribute of every element child of each skin table. An element without a
    // name adds an empty string.
    for (const auto& table : app.GetUiDef().GetSkinDefs()) {
        for (kit::SXmlNode skin = table.RootElement().FirstChild(); skin;
             skin = skin.NextSibling()) {
            if (skin.IsElement()) m_skinNames.push_back(skin.AttributeValue(L"name"));
        }
    }
    // The kit's system skins.
    kit::SXmlDoc system;
    if (app.LoadXml(system, L"XML:SYS_XML_SKIN")) {
        const kit::SXmlNode root = system.RootElement();
        const kit::SXmlNode table =
            kit::attr::NameEquals(root.Name(), L"skin") ? root : root.Child(L"skin");
        for (kit::SXmlNode skin = table.FirstChild(); skin; skin = skin.NextSibling()) {
            if (skin.IsElement()) m_skinNames.push_back(skin.AttributeValue(L"name"));
        }
    }
    // Gathers the non-empty name attributes at every depth below the given node, following sibling
    // chains.
    std::function<void(kit::SXmlNode)> collect = [&](kit::SXmlNode node) {
        for (; node; node = node.NextSibling()) {
            if (!node.IsElement()) continue;
            const std::wstring name = node.AttributeValue(L"name");
            if (!name.empty()) m_widgetNames.push_back(name);
            collect(node.FirstChild());
        }
    };
    // LoadDocs(true) also returns SMENUEX and XML documents; skipping them here means only LAYOUT
    // and LAYOUTGLOBAL documents supply widget names.
    for (const Doc& doc : LoadDocs(true)) {
        if (kit::attr::NameEquals(doc.type, L"SMENUEX") ||
            kit::attr::NameEquals(doc.type, L"XML")) {
            continue;
        }
        // Collection starts below include or root, so the names on those elements themselves are
        // not gathered.
        const kit::SXmlNode top = doc.xml.RootElement();
        // A part's layout has no window root: its "include" holds the widgets.
        if (kit::attr::NameEquals(top.Name(), L"include")) {
            collect(top.FirstChild());
        } else if (const kit::SXmlNode root = top.Child(L"root")) {
            collect(root.FirstChild());
        }
    }
    // CheckCode searches this list with binary_search, so it must stay sorted; unique drops names
    // that several layouts repeat.
    std::sort(m_widgetNames.begin(), m_widgetNames.end());
    m_widgetNames.erase(std::unique(m_widgetNames.begin(), m_widgetNames.end()),
                        m_widgetNames.end());
}

// Keeps only names that parse as TYPE:name in an XML group, and with layoutsOnly also only the
// layout groups. A document that fails to load is dropped silently. Each call parses afresh, so
// every check pays for its own loading.
std::vector<ResourceLint::Doc> ResourceLint::LoadDocs(bool layoutsOnly) const {
    std::vector<Doc> docs;
    for (const std::wstring& res : m_resourceNames) {
        const auto name = kit::ParseResName(res);
        if (!name || !IsOneOf(name->type, kXmlGroups)) continue;
        if (layoutsOnly && !IsOneOf(name->type, kLayoutGroups)) continue;
        Doc doc{name->type, name->name, {}};
        if (!m_app.LoadXml(doc.xml, res)) continue;  // reported by CheckIndex
        docs.push_back(std::move(doc));
    }
    return docs;
}

Problems ResourceLint::CheckIndex() const {
    Problems problems;
    const kit::EmbeddedFile* indexFile =
        m_resources ? m_resources->Find(kit::kResIndexName) : nullptr;
    kit::SXmlDoc index;
    if (!indexFile || !index.LoadBuffer(indexFile->data, indexFile->size)) {
        // Only this one problem is returned, because no entry can be checked without the index.
        return {L"uires.idx: missing or not XML"};
    }
    // Keys are lower-cased, so "PNG:Logo" and "png:logo" count as the same entry and the second is
    // reported as listed twice.
    std::set<std::wstring> seen;
    for (kit::SXmlNode group = index.RootElement().FirstChild(); group;
         group = group.NextSibling()) {
        if (!group.IsElement()) continue;
        const std::wstring type = group.Name();
        const bool xml = IsOneOf(type, kXmlGroups);
        if (!xml && !IsOneOf(type, kImageGroups)) {
            problems.push_back(L"uires.idx: unknown group " + type);
            continue;
        }
        for (kit::SXmlNode file = group.FirstChild(); file; file = file.NextSibling()) {
            if (!file.IsElement()) continue;
            const std::wstring name = file.AttributeValue(L"name");
            const std::wstring where = type + L":" + name;
            std::wstring key = where;
            std::transform(key.begin(), key.end(), key.begin(), ::towlower);
            // A nameless or repeated entry is skipped, so its file is neither looked up nor
            // validated.
            if (name.empty() || !seen.insert(key).second) {
                problems.push_back(where + L": no name, or listed twice");
                continue;
            }
            // Embedded files are looked up by the path attribute in UTF-8.
            const std::string path = platform::WideToUtf8(file.AttributeValue(L"path"));
            const kit::EmbeddedFile* data = m_resources->Find(path);
            if (!data) {
                problems.push_back(where + L": no file at \"" + platform::Utf8ToWide(path) + L"\"");
                continue;
            }
            const std::vector<std::uint8_t> bytes(data->data, data->data + data->size);
            if (xml) {
                kit::SXmlDoc doc;
                // A document that parses but has no root element also counts as not well-formed.
                if (!doc.LoadBuffer(bytes.data(), bytes.size()) || !doc.RootElement()) {
                    problems.push_back(where + L": not well-formed XML");
                }
            } else if (!LooksLikeImage(bytes)) {
                problems.push_back(where + L": not a PNG, GIF, icon or SVG image");
            }
        }
    }
    // Every indexed name must reach the application (a path the provider refuses is lost).
    for (const std::wstring& key : seen) {
        // Compares the lower-cased key with the provider's names through NameEquals. Messages show
        // the key lower-cased, for example "png:logo".
        const bool reachable =
            std::any_of(m_resourceNames.begin(), m_resourceNames.end(),
                        [&](const std::wstring& res) { return kit::attr::NameEquals(res, key); });
        if (!reachable)
            problems.push_back(key + L": the provider does not offer it (unsafe path?)");
    }
    return problems;
}

Problems ResourceLint::CheckReferences() const {
    Problems problems;
    const kit::SUiDefInfo& uiDef = m_app.GetUiDef();
    // A linear search over all provider names for each reference checked.
    auto indexed = [&](const std::wstring& type, const std::wstring& name) {
        return std::any_of(m_resourceNames.begin(), m_resourceNames.end(),
                           [&](const std::wstring& res) {
                               return kit::attr::NameEquals(res, type + L":" + name);
                           });
    };
    // The whole value must be TYPE:name, with a name made only of letters, digits, '_', '.' and
    // '-'. icase also accepts "png:logo". A value with spaces or other characters is not taken as
    // a resource reference.
    static const std::wregex kResRef(
        L"^(UIDEF|LAYOUT|SMENUEX|values|lang|PNG|PNGTIP|ICON|XML|UIDEFGLOBAL|LANGGLOBAL|"
        L"LAYOUTGLOBAL|PNGGLOBAL|PNGSYSTEM):([A-Za-z0-9_.\\-]+)$",
        std::regex::icase);

    // lang documents hold only translations, so they have no references to check.
    for (const Doc& doc : LoadDocs(false)) {
        if (kit::attr::NameEquals(doc.type, L"lang")) continue;
        const kit::SXmlNode top = doc.xml.RootElement();
        // Classes and skins the document defines for itself.
        std::set<std::wstring, kit::attr::NameLess> localClasses;
        std::set<std::wstring> localSkins;
        // Only direct children of the top element named skin, style or themeStyle are scanned.
        // Names anywhere beneath a skin element become local skins; names under the other two
        // become local classes.
        for (kit::SXmlNode def = top.FirstChild(); def; def = def.NextSibling()) {
            if (!def.IsElement() || !IsOneOf(def.Name(), kLocalDefinitions)) continue;
            std::function<void(kit::SXmlNode)> take = [&](kit::SXmlNode node) {
                for (; node; node = node.NextSibling()) {
                    if (!node.IsElement()) continue;
                    const std::wstring name = node.AttributeValue(L"name");
                    if (!name.empty()) {
                        if (kit::attr::NameEquals(def.Name(), L"skin"))
                            localSkins.insert(name);
                        else
                            localClasses.insert(name);
                    }
                    take(node.FirstChild());
                }
            };
            take(def.FirstChild());
        }
        // A document whose top element is itself a skin table is walked with inSkins already true.
        const bool skinTable = kit::attr::NameEquals(top.Name(), L"skin");
        const bool layout = IsOneOf(doc.type, kLayoutGroups);

        std::function<void(kit::SXmlNode, bool)> walk = [&](kit::SXmlNode node, bool inSkins) {
            for (; node; node = node.NextSibling()) {
                if (!node.IsElement()) continue;
                // An element is inside skins when its parent is inside, or when it is a skin
                // element directly under the top. The flag is passed on to the children.
                const bool skins = inSkins || (node.Parent() == top &&
                                               kit::attr::NameEquals(node.Name(), L"skin"));
                const std::wstring at = doc.Where() + L" <" + node.Name() + L">";
                for (kit::SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) {
                    const std::wstring name = a.Name();
                    const std::wstring value = a.Value();
                    if (value.empty()) continue;
                    std::wsmatch match;
                    // The first matching rule wins. A src value such as "PNG:x" is therefore
                    // checked as an indexed resource, not as a bad image reference, and a class or
                    // skin value starting with "@color/" is checked only as a colour.
                    if (value.rfind(L"@color/", 0) == 0) {
                        // substr(7) removes "@color/", so "@color/red" looks up "red"; substr(8)
                        // below does the same for "@string/".
                        if (!uiDef.GetColor(value.substr(7))) {
                            problems.push_back(at + L": colour " + value + L" is not defined");
                        }
                    } else if (value.rfind(L"@string/", 0) == 0) {
                        if (!uiDef.GetString(value.substr(8))) {
                            problems.push_back(at + L": string " + value + L" is not defined");
                        }
                    } else if (std::regex_match(value, match, kResRef)) {
                        // A reference to values:skin is tolerated when the resources define no
                        // skin table at all.
                        const bool skinTableRef =
                            kit::attr::NameEquals(match[1].str(), L"values") &&
                            kit::attr::NameEquals(match[2].str(), L"skin");
                        if ((m_hasSkinDefs || !skinTableRef) && !indexed(match[1], match[2])) {
                            problems.push_back(at + L": resource " + value + L" is not indexed");
                        }
                    } else if (skins && kit::attr::NameEquals(name, L"src")) {
                        // Inside skins, any src that is not TYPE:name is reported; empty values
                        // were already skipped above.
                        problems.push_back(at + L": image \"" + value + L"\" is not TYPE:name");
                    } else if (layout && kit::attr::NameEquals(name, L"class") && !inSkins) {
                        // Classes are checked only in layout documents and outside skin tables. A
                        // class may come from the document's own definitions or from the global
                        // style pool.
                        if (!localClasses.count(value) && !uiDef.GetStylePool().GetStyle(value)) {
                            problems.push_back(at + L": class " + value + L" is not defined");
                        }
                    } else if (m_hasSkinDefs && !skins && !skinTable && EndsWithSkin(name)) {
                        // Local skins and global skin names are compared exactly, with no case
                        // folding.
                        if (!localSkins.count(value) &&
                            std::find(m_skinNames.begin(), m_skinNames.end(), value) ==
                                m_skinNames.end()) {
                            problems.push_back(at + L": skin " + value + L" is not defined");
                        }
                    }
                }
                walk(node.FirstChild(), skins);
            }
        };
        // The walk starts at the top element itself, so its own attributes are checked too.
        walk(top, skinTable);
    }
    return problems;
}

Problems ResourceLint::CheckWidgetNames() const {
    Problems problems;
    for (const std::wstring& name : m_widgetNames) {
        // Str2ID returning 0 is taken to mean the name has no entry in the table.
        if (m_app.Str2ID(name) == 0) {
            problems.push_back(L"widget " + name + L" is not in the named-ID table");
        }
    }
    return problems;
}

Problems ResourceLint::CheckLayoutTexts() const {
    Problems problems;
    for (const Doc& doc : LoadDocs(true)) {
        const kit::SXmlNode top = doc.xml.RootElement();
        const bool menu = kit::attr::NameEquals(doc.type, L"SMENUEX");
        // Translation context for the top element: its trCtx attribute, or by default "menu" for
        // menus and empty for other layouts.
        const std::wstring base = top.AttributeValue(L"trCtx", menu ? L"menu" : L"");
        auto check = [&](const std::wstring& shown, const std::wstring& context,
                         const std::wstring& at) {
            // An @string/ reference is resolved first. An undefined string gives an empty source,
            // which is not reported here because CheckReferences already reports it.
            std::wstring source = shown;
            if (source.rfind(L"@string/", 0) == 0) {
                source = m_app.GetUiDef().GetString(source.substr(8)).value_or(L"");
            }
            // A text is untranslated when both the source and tr()'s result still contain CJK
            // characters.
            if (HasCjk(source) && HasCjk(m_app.tr(source, context))) {
                problems.push_back(at + L": \"" + source + L"\" has no translation in context \"" +
                                   context + L"\"");
            }
        };
        std::function<void(kit::SXmlNode, const std::wstring&)> walk =
            [&](kit::SXmlNode node, const std::wstring& context) {
                for (; node; node = node.NextSibling()) {
                    if (!node.IsElement()) continue;
                    // The top level's skin, style and themeStyle definitions are skipped together
                    // with their subtrees, because they are not shown.
                    if (node.Parent() == top && IsOneOf(node.Name(), kLocalDefinitions)) continue;
                    // A trCtx attribute sets the context for this element and every descendant,
                    // until a deeper element sets its own.
                    const std::wstring here = node.AttributeValue(L"trCtx", context);
                    const std::wstring at = doc.Where() + L" <" + node.Name() + L">";
                    for (std::wstring_view attr : kTextAttributes) {
                        const std::wstring value = node.AttributeValue(attr);
                        if (!value.empty()) check(value, node == top ? base : here, at);
                    }
                    // Element text is checked only when the first child is not an element, such as
                    // a leaf holding just text.
                    if (!node.FirstChild().IsElement()) {
                        const std::wstring text = node.Text();
                        if (!text.empty()) check(text, here, at);
                    }
                    walk(node.FirstChild(), here);
                }
            };
        walk(top, base);
    }
    return problems;
}

Problems ResourceLint::CheckCode(const std::vector<fs::path>& roots) const {
    Problems problems;
    // Captures the first wide literal's body and, if present, a second literal as the context.
    // Escaped characters inside a body are allowed, so an escaped quote does not end the match.
    static const std::wregex kTr(
        LR"re(\bTr\(\s*L"((?:[^"\\]|\\.)*)"(?:\s*,\s*L"((?:[^"\\]|\\.)*)")?)re");
    // Matches both FindChildByName and FindChildByName2, with an optional template argument;
    // FindChildByName2<SWindow>(L"ghost_widget") yields ghost_widget.
    static const std::wregex kFindName(
        LR"re(FindChildByName2?\s*(?:<[^>()]*>)?\s*\(\s*L"([^"]+)")re");
    static const std::wregex kUiName(LR"re(UiNames\(\)\.(\w+))re");
    static const std::wregex kResLiteral(
        LR"re(L"(UIDEF|LAYOUT|SMENUEX|values|lang|PNG|PNGTIP|ICON|XML|UIDEFGLOBAL|LANGGLOBAL|LAYOUTGLOBAL|PNGGLOBAL|PNGSYSTEM):([A-Za-z0-9_.\-]+)")re",
        std::regex::icase);
    // Matches UiRes().TYPE.name and yields the type and name as groups 1 and 2, as kResLiteral
    // does.
    static const std::wregex kUiRes(LR"re(UiRes\(\)\.(\w+)\.(\w+))re");
    auto indexed = [&](const std::wstring& type, const std::wstring& name) {
        return std::any_of(m_resourceNames.begin(), m_resourceNames.end(),
                           [&](const std::wstring& res) {
                               return kit::attr::NameEquals(res, type + L":" + name);
                           });
    };
    auto isWidget = [&](const std::wstring& name) {
        return std::binary_search(m_widgetNames.begin(), m_widgetNames.end(), name);
    };
    for (const fs::path& root : roots) {
        std::error_code error;
        // A root that is missing or not a directory is skipped without a problem. An iteration
        // error ends the walk of that root.
        if (!fs::is_directory(root, error)) continue;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& file = it->path();
            const std::string ext = file.extension().string();
            // The extension test is exact, so files named in upper case, such as ".CPP", are not
            // scanned.
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc")) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // Comments are stripped before any regex runs, so a call written in a comment, such as
            // Tr(L"注释"), is never reported.
            const std::wstring code = StripComments(platform::Utf8ToWide(bytes.str()));
            const std::wstring at =
                platform::Utf8ToWide(file.lexically_relative(root.parent_path()).string());

            for (std::wsregex_iterator m(code.begin(), code.end(), kTr), e; m != e; ++m) {
                const std::wstring text = Unescape((*m)[1]);
                // Calls without a second literal are looked up in the context "text".
                const std::wstring context = (*m)[2].matched ? Unescape((*m)[2]) : L"text";
                if (HasCjk(text) && HasCjk(m_app.tr(text, context))) {
                    problems.push_back(at + L": Tr(\"" + text +
                                       L"\") has no translation in context \"" + context + L"\"");
                }
            }
            for (const std::wregex* re : {&kFindName, &kUiName}) {
                for (std::wsregex_iterator m(code.begin(), code.end(), *re), e; m != e; ++m) {
                    std::wstring name = (*m)[1];
                    // A trailing underscore is dropped before lookup, so UiNames().btn_ok_ is
                    // checked as btn_ok.
                    if (re == &kUiName && !name.empty() && name.back() == L'_') name.pop_back();
                    if (!isWidget(name)) {
                        problems.push_back(at + L": looks up widget " + name +
                                           L", which no layout has");
                    }
                }
            }
            for (const std::wregex* re : {&kResLiteral, &kUiRes}) {
                for (std::wsregex_iterator m(code.begin(), code.end(), *re), e; m != e; ++m) {
                    // Both regexes give the type in group 1 and the name in group 2.
                    // L"LAYOUT:XML_NOWHERE" is checked as LAYOUT plus XML_NOWHERE.
                    if (!indexed((*m)[1], (*m)[2])) {
                        problems.push_back(at + L": names resource " + std::wstring((*m)[1]) +
                                           L":" + std::wstring((*m)[2]) +
                                           L", which is not indexed");
                    }
                }
            }
        }
    }
    return problems;
}

}  // namespace reslint
