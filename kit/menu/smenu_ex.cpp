/*
 * Builds menu trees from XML and edits them by command id or position, keeping every level's
 * items, attributes and parent link. LoadMenu reads the root's attributes, then LoadItems walks
 * the children recursively, making a child SMenuEx, parented to this one, for each item with item
 * children. Every edit and query goes through Find, which returns the owning level and index, so
 * one call can reach items in sub-menus. The insert and delete calls refuse while a menu is
 * tracking. Attributes and the translation context are resolved by walking the m_parent chain
 * upward.
 */
#include "kit/menu/smenu_ex.h"

#include <utility>

#include "kit/app/application.h"
#include "kit/core/attr_parsers.h"
#include "kit/core/ui_thread.h"
#include "kit/res/named_id.h"

namespace kit {

namespace {

// The bits of an insert's flags kept as the item's state; MF_BYPOSITION, MF_SEPARATOR and MF_POPUP
// only choose the lookup or the kind of item and are not stored.
constexpr UINT kStateBits = MF_CHECKED | MF_GRAYED | MF_DISABLED | MFT_RADIOCHECK;
// Returned by CheckMenuItem when no item matches, so callers see -1 as a DWORD.
constexpr DWORD kNoItem = static_cast<DWORD>(-1);

// "menuItem" is accepted as a root too, so a single item element can be loaded as a whole menu.
bool IsRootName(const std::wstring& name) {
    return attr::NameEquals(name, L"menuRoot") || attr::NameEquals(name, L"menu") ||
           attr::NameEquals(name, L"menuItem");
}
bool IsItemName(const std::wstring& name) {
    return attr::NameEquals(name, L"menuItem") || attr::NameEquals(name, L"item");
}
bool IsSeparatorName(const std::wstring& name) {
    return attr::NameEquals(name, L"sep") || attr::NameEquals(name, L"separator");
}
// Names of a nested level element, whose items join the level that contains it.
bool IsSubRootName(const std::wstring& name) {
    return attr::NameEquals(name, L"menuRoot") || attr::NameEquals(name, L"menu");
}

// A command id written as a number, "IDOK"/"IDCANCEL", or a named id.
UINT ParseItemId(const std::wstring& value) {
    // Tried in order: a plain number, then a symbolic id, then the application's named-id table;
    // without an application an unresolved name gives id 0.
    if (const auto number = attr::ParseInt(value)) return static_cast<UINT>(*number);
    if (const auto symbolic = SymbolicId(value)) return static_cast<UINT>(*symbolic);
    if (const SApplication* app = SApplication::getSingletonPtr()) {
        return static_cast<UINT>(app->Str2ID(value));
    }
    return 0;
}

// Only element children count, so an item holding just text or comments is not given a sub-menu.
bool HasItemChildren(SXmlNode node) {
    for (SXmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
        if (!c.IsElement()) continue;
        const std::wstring name = c.Name();
        if (IsItemName(name) || IsSeparatorName(name) || IsSubRootName(name)) return true;
    }
    return false;
}

}  // namespace

SMenuEx::SMenuEx() = default;
SMenuEx::~SMenuEx() = default;

// --- loading ---

BOOL SMenuEx::LoadMenu(const std::wstring& resName) {
    KIT_ASSERT_UI_THREAD();
    const SApplication* app = SApplication::getSingletonPtr();
    SXmlDoc doc;
    // Both a missing application singleton and a failed load return FALSE before anything is
    // cleared.
    if (!app || !app->LoadXml(doc, resName)) return FALSE;
    return LoadMenu(doc.RootElement());
}

BOOL SMenuEx::LoadMenuFromXml(const std::wstring& xmlText) {
    SXmlDoc doc;
    if (!doc.LoadString(xmlText)) return FALSE;
    return LoadMenu(doc.RootElement());
}

BOOL SMenuEx::LoadMenu(SXmlNode root) {
    // Checked before clearing, so a rejected root leaves the old items and attributes in place.
    if (!root || !IsRootName(root.Name())) return FALSE;
    m_items.clear();
    m_attrs.clear();
    // "class" first, so that the element's own attributes win over it.
    const std::wstring cls = root.AttributeValue(L"class");
    if (!cls.empty()) m_attrs.emplace_back(L"class", cls);
    for (SXmlAttr a = root.FirstAttribute(); a; a = a.Next()) {
        if (!attr::NameEquals(a.Name(), L"class")) m_attrs.emplace_back(a.Name(), a.Value());
    }
    LoadItems(root);
    return TRUE;
}

// Appends to m_items; callers clear first when replacing, so nested "menu" elements can add to the
// same level.
void SMenuEx::LoadItems(SXmlNode parent) {
    for (SXmlNode node = parent.FirstChild(); node; node = node.NextSibling()) {
        if (!node.IsElement()) continue;
        const std::wstring name = node.Name();
        if (IsSeparatorName(name)) {
            Item sep;
            sep.separator = true;
            m_items.push_back(std::move(sep));
            continue;
        }
        if (IsSubRootName(name)) {
            // A "menu" inside a level adds its items to that level.
            LoadItems(node);
            continue;
        }
        if (!IsItemName(name)) continue;
        Item item;
        // "id" wins when both are present; with neither, the item keeps id 0.
        if (node.HasAttribute(L"id")) {
            item.id = ParseItemId(node.AttributeValue(L"id"));
        } else if (node.HasAttribute(L"name")) {
            item.id = ParseItemId(node.AttributeValue(L"name"));
        }
        // The element's trimmed text is the fallback only when there is no "text" attribute, even
        // if that attribute is empty.
        item.text = node.HasAttribute(L"text") ? node.AttributeValue(L"text")
                                               : std::wstring(attr::Trim(node.Text()));
        item.text = ResolveStringRef(item.text);
        if (const auto icon = attr::ParseInt(node.AttributeValue(L"icon"))) item.icon = *icon;
        // Either spelling set to true checks the item; a false value never clears a check set by
        // the other.
        for (const wchar_t* check : {L"check", L"checked"}) {
            if (node.HasAttribute(check) && attr::ParseBool(node.AttributeValue(check))) {
                item.state |= MF_CHECKED;
            }
        }
        if (node.HasAttribute(L"radio") && attr::ParseBool(node.AttributeValue(L"radio"))) {
            item.state |= MFT_RADIOCHECK;
        }
        for (const wchar_t* disable : {L"disable", L"disabled"}) {
            if (node.HasAttribute(disable) && attr::ParseBool(node.AttributeValue(disable))) {
                item.state |= MF_GRAYED;
            }
        }
        // "enable" only greys: enable="1" does not undo a disable or disabled attribute.
        if (node.HasAttribute(L"enable") && !attr::ParseBool(node.AttributeValue(L"enable"))) {
            item.state |= MF_GRAYED;
        }
        // The sub-menu's m_parent is set before its items load, so the nested level is linked to
        // this one from the start.
        if (HasItemChildren(node)) {
            auto sub = std::make_unique<SMenuEx>();
            sub->m_parent = this;
            // Only the first "menuRoot" (else "menu") child lends its attributes; LoadItems then
            // reaches its items through the sub-root branch.
            if (SXmlNode subRoot =
                    node.Child(L"menuRoot") ? node.Child(L"menuRoot") : node.Child(L"menu")) {
                for (SXmlAttr a = subRoot.FirstAttribute(); a; a = a.Next()) {
                    sub->m_attrs.emplace_back(a.Name(), a.Value());
                }
            }
            sub->LoadItems(node);
            item.subMenu = std::move(sub);
        }
        m_items.push_back(std::move(item));
    }
}

// --- changes by code ---

SMenuEx::Found SMenuEx::Find(UINT item, UINT flags) const {
    // The const lookup hands back a mutable pointer so the changing methods can edit the level it
    // finds.
    auto* self = const_cast<SMenuEx*>(this);
    // By position only this level is searched; by command the search goes into sub-menus.
    if (flags & MF_BYPOSITION) {
        if (item < m_items.size()) return Found{self, item};
        return Found{};
    }
    // Items that open sub-menus and separators never match a command id, so a sub-menu item can be
    // reached only by position.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& it = m_items[i];
        if (!it.separator && !it.subMenu && it.id == item) return Found{self, i};
    }
    // This level is searched fully before any sub-menu, then sub-menus depth-first in item order;
    // the first match wins.
    for (const Item& it : m_items) {
        if (it.subMenu) {
            const Found found = it.subMenu->Find(item, flags);
            if (found.menu) return found;
        }
    }
    return Found{};
}

BOOL SMenuEx::InsertItem(UINT position, UINT flags, Item item) {
    SMenuEx* menu = this;
    // Appending is the default: position -1 or any position at or past the count adds at the end.
    size_t index = m_items.size();
    if (flags & MF_BYPOSITION) {
        if (position != static_cast<UINT>(-1) && position < m_items.size()) index = position;
    } else {
        const Found found = Find(position, flags);
        if (!found.menu) return FALSE;
        menu = found.menu;
        index = found.index;
    }
    // The inserted sub-menu is parented to the level it lands in, which may be a sub-menu when
    // found by command, so it inherits that level's attributes.
    if (item.subMenu) item.subMenu->m_parent = menu;
    menu->m_items.insert(menu->m_items.begin() + static_cast<std::ptrdiff_t>(index),
                         std::move(item));
    return TRUE;
}

BOOL SMenuEx::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCWSTR text, int icon) {
    KIT_ASSERT_UI_THREAD();
    if (IsTracking()) return FALSE;  // the open windows show these items
    Item item;
    // For a separator the id, text, icon and state arguments are dropped.
    item.separator = (flags & MF_SEPARATOR) != 0;
    if (!item.separator) {
        item.id = static_cast<UINT>(id);
        item.text = text ? text : L"";
        item.icon = icon;
        item.state = flags & kStateBits;
    }
    return InsertItem(position, flags, std::move(item));
}

BOOL SMenuEx::InsertMenu(UINT position, UINT flags, std::unique_ptr<SMenuEx> subMenu, LPCWSTR text,
                         int icon) {
    KIT_ASSERT_UI_THREAD();
    if (!subMenu || IsTracking()) return FALSE;
    Item item;
    item.text = text ? text : L"";
    item.icon = icon;
    item.state = flags & kStateBits;
    item.subMenu = std::move(subMenu);
    return InsertItem(position, flags, std::move(item));
}

BOOL SMenuEx::AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text, int icon) {
    // MF_BYPOSITION with -1 makes InsertItem append, whatever lookup flag the caller passed.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text, icon);
}

BOOL SMenuEx::DeleteMenu(UINT item, UINT flags) {
    KIT_ASSERT_UI_THREAD();
    if (IsTracking()) return FALSE;
    const Found found = Find(item, flags);
    if (!found.menu) return FALSE;
    found.menu->m_items.erase(found.menu->m_items.begin() +
                              static_cast<std::ptrdiff_t>(found.index));
    return TRUE;
}

BOOL SMenuEx::RemoveAllItems() {
    if (IsTracking()) return FALSE;
    m_items.clear();
    return TRUE;
}

DWORD SMenuEx::CheckMenuItem(UINT item, UINT check) {
    // The MF_BYPOSITION bit of `check` chooses the lookup, as in EnableMenuItem.
    const Found found = Find(item, check);
    if (!found.menu) return kNoItem;
    Item& it = found.menu->m_items[found.index];
    const DWORD previous = it.state & MF_CHECKED;
    // Only the check bit changes; the radio and disabled bits stay. The result is MF_CHECKED
    // (0x0008) or 0.
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL SMenuEx::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
    const Found a = Find(first, flags);
    const Found b = Find(last, flags);
    const Found c = Find(check, flags);
    // All three items must be in the same level; by command they may be found inside a sub-menu.
    if (!a.menu || a.menu != b.menu || a.menu != c.menu) return FALSE;
    const size_t from = std::min(a.index, b.index);
    const size_t to = std::max(a.index, b.index);
    if (c.index < from || c.index > to) return FALSE;
    // The range is taken in either order: with first 4, last 2 and check 3, items 2 and 4 are
    // unchecked and 3 is checked, all become radio items, and separators between them are left
    // alone.
    for (size_t i = from; i <= to; ++i) {
        Item& it = a.menu->m_items[i];
        if (it.separator) continue;
        it.state |= MFT_RADIOCHECK;
        it.state = (it.state & ~MF_CHECKED) | (i == c.index ? MF_CHECKED : 0);
    }
    return TRUE;
}

BOOL SMenuEx::EnableMenuItem(UINT item, UINT enable) {
    const Found found = Find(item, enable);
    // -1 comes back as a BOOL for a missing item.
    if (!found.menu) return -1;
    Item& it = found.menu->m_items[found.index];
    const UINT previous = it.state & (MF_GRAYED | MF_DISABLED);
    // Only MF_GRAYED and MF_DISABLED are taken from `enable`, so MF_ENABLED (0) clears both while
    // the check and radio bits stay.
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
}

UINT SMenuEx::GetMenuState(UINT item, UINT flags) const {
    const Found found = Find(item, flags);
    if (!found.menu) return static_cast<UINT>(-1);
    const Item& it = found.menu->m_items[found.index];
    UINT state = it.state;
    // The kind bits are added to the stored state, since items keep them only as the separator
    // flag and the sub-menu pointer.
    if (it.separator) state |= MF_SEPARATOR;
    if (it.subMenu) state |= MF_POPUP;
    return state;
}

std::wstring SMenuEx::GetMenuString(UINT item, UINT flags) const {
    const Found found = Find(item, flags);
    return found.menu ? found.menu->m_items[found.index].text : std::wstring();
}

BOOL SMenuEx::ModifyMenuString(UINT item, UINT flags, LPCWSTR text) {
    const Found found = Find(item, flags);
    if (!found.menu || found.menu->m_items[found.index].separator) return FALSE;
    found.menu->m_items[found.index].text = text ? text : L"";
    return TRUE;
}

SMenuEx* SMenuEx::GetSubMenu(int position) const {
    const Item* item = GetItem(position);
    return item ? item->subMenu.get() : nullptr;
}

UINT SMenuEx::GetMenuItemID(int position) const {
    const Item* item = GetItem(position);
    if (!item || item->subMenu) return static_cast<UINT>(-1);
    return item->separator ? 0 : item->id;
}

const SMenuEx::Item* SMenuEx::GetItem(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return nullptr;
    return &m_items[static_cast<size_t>(position)];
}

// --- attributes ---

void SMenuEx::SetMenuAttribute(const std::wstring& name, const std::wstring& value) {
    // An existing entry is replaced in place, keeping its order; an unknown name is appended.
    for (auto& [n, v] : m_attrs) {
        if (attr::NameEquals(n, name)) {
            v = value;
            return;
        }
    }
    m_attrs.emplace_back(name, value);
}

AttrList SMenuEx::GetEffectiveAttributes() const {
    // The parents' attributes come first, root downward, with this level's own after them.
    AttrList out = m_parent ? m_parent->GetEffectiveAttributes() : AttrList{};
    out.insert(out.end(), m_attrs.begin(), m_attrs.end());
    return out;
}

std::wstring SMenuEx::GetTrCtx() const {
    // The nearest "trCtx" wins, from this level up to the root; "menu" when no level sets one.
    for (const SMenuEx* m = this; m; m = m->m_parent) {
        for (const auto& [n, v] : m->m_attrs) {
            if (attr::NameEquals(n, L"trCtx")) return v;
        }
    }
    return L"menu";
}

}  // namespace kit
