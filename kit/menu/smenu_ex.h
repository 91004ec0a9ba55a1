#pragma once

// The kit's pop-up menus. A menu is a list of items (command id, text, icon
// index, check or radio mark, disabled state), separators and sub-menus,
// loaded from an XML resource and changed by code, then tracked at a screen
// point: each open level is a pop-up host window (no activation, topmost,
// tool window) that draws its items itself.
//
//   SMenuEx menu;
//   menu.LoadMenu(L"SMENUEX:menu_tray");
//   menu.InsertMenu(-1, MF_BYPOSITION, 43, L"退出程序");
//   menu.TrackPopupMenu(0, pt.x, pt.y, ownerHwnd);   // WM_COMMAND(43, 0) to the owner
//
// Resources: the root element is "menuRoot", "menu" or "menuItem"; its
// children are items ("menuItem" or "item"), separators ("sep" or
// "separator"), and an item with child items (directly, or inside a
// "menuRoot"/"menu" child whose attributes apply to that level) opens a
// sub-menu.
//   Item attributes: "id" (a number, "IDOK"/"IDCANCEL", or a name of the
//   named-ID table; "name" alone also looks the id up), "text" (or the
//   element's text), "icon" (index into the icon skin), "check"/"checked",
//   "radio", "disable"/"disabled" (or "enable" 0).
//   Root attributes (a sub-menu inherits its parent's and adds its own):
//   "itemHeight", "sepHeight", "iconX"/"iconPos", "textX"/"textOffset"/
//   "textMargin" (left edge of the texts; by default wider when the menu
//   has icons or marks), "textRight", "minWidth", "maxWidth", "itemSkin"
//   (states: 0 normal, 1 highlighted, 3 disabled), "iconSkin", "checkSkin",
//   "radioSkin", "sepSkin", "arrowSkin", "colorItemHover", "colorSep",
//   "align" of the texts (left, center, right), "radius" of the default
//   panel; and every window attribute: "class" (a style class, applied
//   first), "font", "colorText", "colorTextHover", "colorTextDisable",
//   "colorBkgnd", "colorBorder", "skin" (the panel), "margin", "padding",
//   "alpha", "trCtx". Without a panel skin or colour the menu is a white
//   rounded panel with a 1-pixel border.
//   Texts (from the resource and from code) are translated with the kit's
//   translator when the menu opens, in the context "trCtx" of the root, by
//   default "menu".
//
// Tracking: TrackPopupMenu places the menu at the point by the TPM_*
// alignment, flipped to the other side of the point when the work area of
// the point's screen has no room, and kept inside that work area. It runs a
// nested message loop until an item is chosen or the menu is dismissed: a
// press outside every menu window (consumed), Esc on the top level, the
// application losing activation, the owner window going, EndMenu, or a
// quit request (passed on to the loop around). The mouse highlights items under it; a release on an
// enabled item chooses it; hovering an item with a sub-menu opens it after
// a short delay (at once on a click). Keys (whichever window has the
// keyboard): Up/Down move the highlight, skipping separators and disabled
// items, Home/End, Right or Enter open a sub-menu, Left or Esc close the
// innermost sub-menu, Enter or Space choose, Alt closes the whole menu; a
// letter moves to the next item whose text starts with it, and chooses (or
// opens) it when it is the only one.
// With TPM_RETURNCMD the chosen id is returned; otherwise WM_COMMAND
// (wParam the id, lParam 0) is posted to the owner (unless TPM_NONOTIFY)
// and the result is TRUE. A dismissed menu returns 0 and sends nothing.
// One menu tracks at a time; UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/app/style_pool.h"
#include "kit/core/geometry.h"
#include "kit/menu/menu_flags.h"
#include "kit/res/xml.h"

namespace kit {

// How long the pointer rests on an item before its sub-menu opens.
inline constexpr UINT kMenuSubMenuDelayMs = 300;

class SMenuEx {
public:
    struct Item {
        UINT id = 0;
        std::wstring text;  // as written; translated when shown
        int icon = -1;      // index into the icon skin, -1 none
        UINT state = 0;     // MF_CHECKED, MF_GRAYED, MF_DISABLED, MFT_RADIOCHECK
        bool separator = false;
        std::unique_ptr<SMenuEx> subMenu;

        bool IsEnabled() const { return (state & (MF_GRAYED | MF_DISABLED)) == 0; }
        // Chooseable or openable by keys and pointer.
        bool IsSelectable() const { return !separator && IsEnabled(); }
    };

    SMenuEx();
    ~SMenuEx();
    SMenuEx(const SMenuEx&) = delete;
    SMenuEx& operator=(const SMenuEx&) = delete;

    // Replaces the items and attributes with those of an XML resource
    // ("SMENUEX:name", "LAYOUTGLOBAL:name", ...). False, leaving the menu as
    // it was, when the resource is missing or its root is not a menu.
    BOOL LoadMenu(const std::wstring& resName);
    // The same from a root element.
    BOOL LoadMenu(SXmlNode root);
    // From XML text (tests, menus built in code).
    BOOL LoadMenuFromXml(const std::wstring& xmlText);

    // Inserts before the item at `position` (MF_BYPOSITION; -1 or the count
    // appends) or before the item with the command id `position`
    // (MF_BYCOMMAND, searched in sub-menus too). `flags` also give the kind
    // (MF_STRING, MF_SEPARATOR) and the state (MF_CHECKED, MF_GRAYED,
    // MF_DISABLED, MFT_RADIOCHECK). False when the place is not found.
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCWSTR text, int icon = -1);
    // An item that opens `subMenu` (MF_POPUP is implied).
    BOOL InsertMenu(UINT position, UINT flags, std::unique_ptr<SMenuEx> subMenu, LPCWSTR text,
                    int icon = -1);
    BOOL AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text, int icon = -1);
    // Removes the item (with its sub-menu).
    BOOL DeleteMenu(UINT item, UINT flags);
    BOOL RemoveAllItems();
    // MF_CHECKED or MF_UNCHECKED in `check` (with MF_BYPOSITION or
    // MF_BYCOMMAND); the previous check state, or -1 when there is no such
    // item.
    DWORD CheckMenuItem(UINT item, UINT check);
    // Checks `check` and unchecks the rest of [first, last], all as radio
    // items.
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags);
    // MF_ENABLED, MF_GRAYED or MF_DISABLED in `enable`; the previous state
    // (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 when there is no such item.
    BOOL EnableMenuItem(UINT item, UINT enable);
    // The item's MF_* state bits (MF_POPUP, MF_SEPARATOR included); -1 when
    // there is none.
    UINT GetMenuState(UINT item, UINT flags) const;
    std::wstring GetMenuString(UINT item, UINT flags) const;
    BOOL ModifyMenuString(UINT item, UINT flags, LPCWSTR text);
    // The sub-menu of the item at `position`, or null.
    SMenuEx* GetSubMenu(int position) const;
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // -1 for a sub-menu item or a position out of range, 0 for a separator.
    UINT GetMenuItemID(int position) const;
    const Item* GetItem(int position) const;

    // Root attributes of this level (see above); the sub-menu's own are
    // added to those of the menus above it when it opens.
    void SetMenuAttribute(const std::wstring& name, const std::wstring& value);
    const AttrList& GetMenuAttributes() const { return m_attrs; }
    AttrList GetEffectiveAttributes() const;
    // The translation context of the texts.
    std::wstring GetTrCtx() const;
    SMenuEx* GetParentMenu() const { return m_parent; }

    // See the file comment. `scale` is the scale the menu draws at (100-300).
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale = 100);
    // Closes the menu being tracked (as dismissed); FALSE when none is.
    static BOOL EndMenu();
    static BOOL IsTracking();

private:
    struct Found {
        SMenuEx* menu = nullptr;
        size_t index = 0;
    };
    Found Find(UINT item, UINT flags) const;
    BOOL InsertItem(UINT position, UINT flags, Item item);
    void LoadItems(SXmlNode parent);

    std::vector<Item> m_items;
    AttrList m_attrs;
    SMenuEx* m_parent = nullptr;
};

}  // namespace kit
