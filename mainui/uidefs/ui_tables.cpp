/*
 * Builds the constant name tables by expanding two macro lists more than once. named_id_list.inc
 * fills the named-ID array and, in the same order, the widget-name struct. ui_res_list.inc fills
 * the nested resource-name struct and a flat array of rows. The accessors return references or
 * spans to these statics.
 */
#include "mainui/uidefs/ui_tables.h"

namespace {

constexpr kit::SNamedID kNamedIds[] = {
    {L"_name_start", 65535},
#define FH_NAMED_ID(name, id) {L"" #name, id},
#define FH_NAMED_ID_AS(member, name, id) {L"" #name, id},
#include "mainui/uidefs/named_id_list.inc"
#undef FH_NAMED_ID
#undef FH_NAMED_ID_AS
};

// Positional aggregate initialisation: the list must expand in the same order as the UiNameTable
// declaration, so each string lands in its own member.
constexpr UiNameTable kUiNames = {
    L"_name_start",
#define FH_NAMED_ID(name, id) L"" #name,
#define FH_NAMED_ID_AS(member, name, id) L"" #name,
#include "mainui/uidefs/named_id_list.inc"
#undef FH_NAMED_ID
#undef FH_NAMED_ID_AS
};

// Each group becomes a braced sub-aggregate. FH_UIRES joins the two stringised parts, so LAYOUT
// and XML_MYTIP give L"LAYOUT:XML_MYTIP".
constexpr UiResTable kUiRes = {
#define FH_UIRES_GROUP_BEGIN(type) {
#define FH_UIRES(type, name) L"" #type ":" #name,
#define FH_UIRES_GROUP_END(type) \
    }                            \
    ,
#include "mainui/uidefs/ui_res_list.inc"
#undef FH_UIRES_GROUP_BEGIN
#undef FH_UIRES
#undef FH_UIRES_GROUP_END
};

constexpr UiResRow kUiResRows[] = {
#define FH_UIRES_GROUP_BEGIN(type)
#define FH_UIRES(type, name) {L"" #type, L"" #name, L"" #type ":" #name},
#define FH_UIRES_GROUP_END(type)
#include "mainui/uidefs/ui_res_list.inc"
#undef FH_UIRES_GROUP_BEGIN
#undef FH_UIRES
#undef FH_UIRES_GROUP_END
};

}  // namespace

std::span<const kit::SNamedID> NamedIdTable() {
    return kNamedIds;
}

int NamedIdCount() {
    // The count includes the leading "_name_start" entry.
    return static_cast<int>(std::size(kNamedIds));
}

const UiNameTable& UiNames() {
    return kUiNames;
}

const UiResTable& UiRes() {
    return kUiRes;
}

std::span<const UiResRow> UiResRows() {
    return kUiResRows;
}
