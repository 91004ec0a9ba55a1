/*
 * Parses INI text into a vector of lines kept verbatim and answers lookups by re-parsing those
 * lines on each call. Edits replace or insert single lines, so Text() gives back every untouched
 * line unchanged. ParseLine sorts one line into blank, comment, section or key; Find and Set walk
 * the lines with it and compare names through FoldCase. Set writes values through EncodeValue, so
 * that Find, which strips one pair of quotes, reads back exactly what Set was given.
 */
#include "base/files/ini_text.h"

#include <locale.h>
#include <wctype.h>

namespace ShareCode {

namespace {

constexpr std::wstring_view kBlanks = L" \t";

// Only spaces and tabs count as blanks; an all-blank text gives an empty view.
std::wstring_view TrimSpaceTab(std::wstring_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Case mappings of C.UTF-8 cover all of Unicode and are the same for every
// user; the process-wide locale is never consulted.
locale_t CaseLocale() {
    // Created once on first use. newlocale yields (locale_t)0 when C.UTF-8 is not available, and
    // FoldCase then folds only A to Z.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

enum class LineKind { Blank, Comment, Section, Key };

// name and value are views into the parsed line, so a ParsedLine must not outlive that line's
// string.
struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::wstring_view name;   // section or key name
    std::wstring_view value;  // raw value after '=' (trimmed)
};

ParsedLine ParseLine(std::wstring_view line) {
    ParsedLine parsed;
    const std::wstring_view text = TrimSpaceTab(line);
    if (text.empty()) {
        return parsed;
    }
    if (text.front() == L';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (text.front() == L'[') {
        parsed.kind = LineKind::Section;
        // Without ']' the name runs to the end of the line; text after ']' is ignored, e.g. "[
        // Video ] x" gives the name "Video".
        const size_t close = text.find(L']');
        parsed.name =
            TrimSpaceTab(text.substr(1, close == std::wstring_view::npos ? text.npos : close - 1));
        return parsed;
    }
    parsed.kind = LineKind::Key;
    const size_t equals = text.find(L'=');
    // A line with no '=' is a key with an empty value, so Find returns an empty text for it.
    if (equals == std::wstring_view::npos) {
        parsed.name = text;
        return parsed;
    }
    parsed.name = TrimSpaceTab(text.substr(0, equals));
    parsed.value = TrimSpaceTab(text.substr(equals + 1));
    return parsed;
}

bool IsQuote(wchar_t c) {
    return c == L'"' || c == L'\'';
}

std::wstring_view StripQuotes(std::wstring_view value) {
    // Only a matching pair at both ends is removed: 'a' gives a, while a value opened with a
    // double quote and closed with a single one stays as it is, and so does a lone quote.
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return FoldCase(a) == FoldCase(b);
}

bool HasLineBreak(std::wstring_view text) {
    return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

std::wstring EncodeValue(std::wstring_view value) {
    // Quotes are added only when trimming or quote stripping would change the value on reading,
    // e.g. a value with a leading blank or one already wrapped in quotes. Find then strips exactly
    // the added pair. An empty value is written bare.
    const bool needsQuotes = !value.empty() && (TrimSpaceTab(value).size() != value.size() ||
                                                StripQuotes(value).size() != value.size());
    if (needsQuotes) {
        return L"\"" + std::wstring(value) + L"\"";
    }
    return std::wstring(value);
}

}  // namespace

std::wstring FoldCase(std::wstring_view text) {
    std::wstring folded(text);
    const locale_t locale = CaseLocale();
    for (wchar_t& c : folded) {
        if (locale != static_cast<locale_t>(0)) {
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
        } else if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return folded;
}

IniText::IniText(std::wstring_view text) {
    const size_t firstBreak = text.find(L'\n');
    if (firstBreak != std::wstring_view::npos) {
        m_newline = (firstBreak > 0 && text[firstBreak - 1] == L'\r') ? L"\r\n" : L"\n";
    }
    size_t start = 0;
    // A final break ends the last line without starting an empty one: "a\r\nb\r\n" gives two
    // lines, and an empty text gives none.
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }
        m_lines.emplace_back(line);
        start = end + 1;
    }
}

std::optional<std::wstring> IniText::Find(std::wstring_view section, std::wstring_view key) const {
    bool inSection = false;
    bool seenSection = false;
    for (const std::wstring& line : m_lines) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                return std::nullopt;  // only the first section of that name counts
            }
            // A later section with the same name never matches, because seenSection stays set;
            // once the first match ends, the loop returns at the next section header.
            inSection = !seenSection && SameName(parsed.name, section);
            seenSection = seenSection || inSection;
        } else if (inSection && parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            return std::wstring(StripQuotes(parsed.value));
        }
    }
    return std::nullopt;
}

bool IniText::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(L']') != std::wstring_view::npos || TrimSpaceTab(section) != section ||
        key.empty() || TrimSpaceTab(key) != key || key.find(L'=') != std::wstring_view::npos ||
        key.front() == L'[' || key.front() == L';') {
        return false;
    }
    const std::wstring entry = std::wstring(key) + L"=" + EncodeValue(value);

    // Only the first section with that name is searched, as in Find.
    size_t sectionLine = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(m_lines[i]);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section)) {
            sectionLine = i;
            break;
        }
    }
    if (sectionLine == m_lines.size()) {
        m_lines.push_back(L"[" + std::wstring(section) + L"]");
        m_lines.push_back(entry);
        return true;
    }
    size_t insertAt = sectionLine + 1;
    // The scan stops at the next section header. insertAt follows the last non-blank line of the
    // section, so a new key goes after its last key or comment and before the blank lines that
    // separate it from the next section. For [s], a=1, blank, [t] the key lands at index 2, before
    // the blank line.
    for (size_t i = sectionLine + 1; i < m_lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(m_lines[i]);
        if (parsed.kind == LineKind::Section) {
            break;
        }
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            // Keep the file's spelling of the key.
            m_lines[i] = std::wstring(parsed.name) + L"=" + EncodeValue(value);
            return true;
        }
        if (parsed.kind != LineKind::Blank) {
            insertAt = i + 1;
        }
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    return true;
}

// Every line, the last one included, is followed by the stored break, so a file that had no final
// break gains one.
std::wstring IniText::Text() const {
    std::wstring text;
    for (const std::wstring& line : m_lines) {
        text += line;
        text += m_newline;
    }
    return text;
}

}  // namespace ShareCode
