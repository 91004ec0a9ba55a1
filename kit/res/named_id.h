#pragma once

// The named-ID table: widget names with their numeric ids, so that a layout
// element with a name and no id gets the table's id and code can find the
// widget either way. The table keeps its own sorted copy: a caller's "sorted"
// claim is never trusted for the search. A name listed twice keeps its first
// id; an id shared by several names answers the first of them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct SNamedID {
    const wchar_t* name;
    int id;
};

class SNamedIdTable {
public:
    void Init(const SNamedID* entries, int count, bool sorted);
    void Clear();
    bool IsEmpty() const { return m_byName.empty(); }

    std::optional<int> IdOf(std::wstring_view name) const;
    // Empty when no name has the id.
    std::wstring NameOf(int id) const;
    // Names that share an id with another name, for checks of the table.
    std::vector<std::wstring> SharedIdNames() const;

private:
    std::map<std::wstring, int, std::less<>> m_byName;
    std::map<int, std::wstring> m_byId;
};

// Symbolic ids layouts may use in "id": IDOK, IDCANCEL and the other dialog
// results.
std::optional<int> SymbolicId(std::wstring_view text);

}  // namespace kit
