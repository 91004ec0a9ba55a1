#pragma once

// The program's constant name tables: the named-ID table (every widget name
// of the layouts with its id), the widget-name table (those names, for event
// maps that compare a sender's name) and the resource-name table (the
// "TYPE:name" by which code loads a resource). All are constant data,
// initialised before main and never changed.
//
//   app.InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), TRUE);
//   if (name == UiNames().btn_close) ...
//   SHostWnd host(UiRes().LAYOUT.XML_MYTIP);

#include <span>
#include <string_view>

#include "kit/res/named_id.h"

// "_name_start" (65535) first, then every widget name sorted by name.
std::span<const kit::SNamedID> NamedIdTable();
int NamedIdCount();

struct UiNameTable {
    const wchar_t* _name_start;
#define FH_NAMED_ID(name, id) const wchar_t* name;
#define FH_NAMED_ID_AS(member, name, id) const wchar_t* member;
#include "mainui/uidefs/named_id_list.inc"
#undef FH_NAMED_ID
#undef FH_NAMED_ID_AS
};
const UiNameTable& UiNames();

struct UiResTable {
#define FH_UIRES_GROUP_BEGIN(type) struct {
#define FH_UIRES(type, name) const wchar_t* name;
#define FH_UIRES_GROUP_END(type) \
    }                            \
    type;
#include "mainui/uidefs/ui_res_list.inc"
#undef FH_UIRES_GROUP_BEGIN
#undef FH_UIRES
#undef FH_UIRES_GROUP_END
};
const UiResTable& UiRes();

// One row of the resource-name table, for walking it.
struct UiResRow {
    std::wstring_view type;
    std::wstring_view name;
    std::wstring_view full;  // "TYPE:name"
};
std::span<const UiResRow> UiResRows();
