#pragma once

// The text of an INI file with the lookup and update rules of the Windows
// profile functions: sections and keys match without regard to case, blanks
// around names and values are ignored, one pair of enclosing quotes is
// stripped from a value, the first of several equal sections or keys counts,
// and lines starting with ';' are comments. Every other line is kept as it
// stands when a value changes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ShareCode {

class IniText {
public:
    IniText() = default;
    // Splits decoded file text into lines; the first line break decides the
    // break written by Text() (CR LF when the text has none).
    explicit IniText(std::wstring_view text);

    // The value of the key, or nothing when the section or key is absent.
    std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

    // Replaces the key's value in place, else appends the key to its section,
    // else appends the section with the key. Refuses names and values that
    // would change other lines when read back: line breaks anywhere, a section
    // holding ']', an empty key, a key holding '=' or starting with '[' or ';',
    // and names with blanks at either end. A value that reading would change
    // (blanks at either end, enclosing quotes) is written inside double quotes.
    bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

    std::wstring Text() const;

private:
    std::vector<std::wstring> m_lines;
    std::wstring m_newline = L"\r\n";
};

// Simple case folding that does not depend on the user's locale.
std::wstring FoldCase(std::wstring_view text);

}  // namespace ShareCode
