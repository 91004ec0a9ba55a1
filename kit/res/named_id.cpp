/*
 * Keeps a two-way table between widget names and ids, built from a caller's array into two ordered
 * maps, and answers look-ups in either direction. SharedIdNames checks the table for ids held by
 * several names. SymbolicId maps the dialog-result names to their numeric values.
 */
#include "kit/res/named_id.h"

#include "kit/core/winshim.h"

namespace kit {

// Clears first, so a second Init replaces the whole table; std::map orders its own copy, which is
// why the flag is not read.
void SNamedIdTable::Init(const SNamedID* entries, int count, bool /*sorted*/) {
    Clear();
    for (int i = 0; entries && i < count; ++i) {
        // Entries with a null name are skipped; a null array or a count of zero or less leaves the
        // table empty.
        if (!entries[i].name) continue;
        const auto [it, added] = m_byName.emplace(entries[i].name, entries[i].id);
        // Only a new name records its id, so a repeated name keeps its first id; with {A,1},{B,1},
        // the second emplace into m_byId fails and NameOf(1) answers A.
        if (added) m_byId.emplace(entries[i].id, it->first);
    }
}

void SNamedIdTable::Clear() {
    m_byName.clear();
    m_byId.clear();
}

std::optional<int> SNamedIdTable::IdOf(std::wstring_view name) const {
    const auto found = m_byName.find(name);
    if (found == m_byName.end()) return std::nullopt;
    return found->second;
}

std::wstring SNamedIdTable::NameOf(int id) const {
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? std::wstring() : found->second;
}

std::vector<std::wstring> SNamedIdTable::SharedIdNames() const {
    std::map<int, int> uses;
    // The first pass counts names per id; the second, in name order, keeps every name whose id was
    // counted more than once.
    for (const auto& [name, id] : m_byName) ++uses[id];
    std::vector<std::wstring> shared;
    for (const auto& [name, id] : m_byName) {
        if (uses[id] > 1) shared.push_back(name);
    }
    return shared;
}

std::optional<int> SymbolicId(std::wstring_view text) {
    static constexpr struct {
        std::wstring_view name;
        int id;
    } kIds[] = {{L"IDOK", IDOK},       {L"IDCANCEL", IDCANCEL}, {L"IDABORT", IDABORT},
                {L"IDRETRY", IDRETRY}, {L"IDIGNORE", IDIGNORE}, {L"IDYES", IDYES},
                {L"IDNO", IDNO},       {L"IDCLOSE", IDCLOSE},   {L"IDHELP", IDHELP}};
    for (const auto& entry : kIds) {
        if (entry.name == text) return entry.id;
    }
    return std::nullopt;
}

}  // namespace kit
