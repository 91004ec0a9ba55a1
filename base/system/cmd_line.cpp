/*
 * Parses "/name=value" pairs into m_values and writes them back. Parse() takes whole arguments
 * through SplitWholeArgument and passes others to ParseText, which matches kPairPattern with the
 * regex helper; Parse(text) goes straight to ParseText. Keys are lower-cased and keep their
 * leading '/', and values keep their quotes until GetValue, BuildCmdLine or BuildArgList strip
 * them.
 */
#include "base/system/cmd_line.h"

#include <cwctype>

#include "base/err_texts.h"
#include "base/text/string_helpers.h"

namespace ShareCode {

namespace {

// Name: "/" and characters up to the "="; a quoted value is tried before a
// run of non-blank characters, so "=" inside quotes stays in the value.
constexpr wchar_t kPairPattern[] = L"(/[^\\s=]+)\\s*=(\"[^\"]*\"|\\S*)";

std::wstring LowerName(const std::wstring& name) {
    std::wstring lower = name;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return lower;
}

std::wstring StripQuotes(const std::wstring& value) {
    // Every leading and trailing double quote goes, not just one pair: ""a"" gives a, and a value
    // of only quotes gives empty.
    const size_t first = value.find_first_not_of(L'"');
    if (first == std::wstring::npos) {
        return {};
    }
    const size_t last = value.find_last_not_of(L'"');
    return value.substr(first, last - first + 1);
}

// One argument that is exactly "/name=value": its name and value.
bool SplitWholeArgument(const std::wstring& argument, std::wstring& name, std::wstring& value) {
    if (argument.size() < 2 || argument[0] != L'/') {
        return false;
    }
    const size_t equals = argument.find(L'=');
    // equals < 2 rejects "/=x", where the name would be only the '/'.
    if (equals == std::wstring::npos || equals < 2) {
        return false;
    }
    name = argument.substr(0, equals);
    while (!name.empty() && (name.back() == L' ' || name.back() == L'\t')) {
        name.pop_back();
    }
    for (wchar_t c : name) {
        // A name holding a blank is not taken whole; the argument is left to ParseText.
        if (std::iswspace(static_cast<wint_t>(c))) {
            return false;
        }
    }
    // The value is taken raw, blanks and quotes included: /path=C:\My Files keeps "C:\My Files",
    // which the regex would cut at the blank.
    value = argument.substr(equals + 1);
    // "/ =x" trims to the name "/" and is rejected here.
    return name.size() > 1;
}

}  // namespace

CCmdLineParse::CCmdLineParse(int count, const wchar_t* const* arguments) {
    for (int i = 1; arguments && i < count; ++i) {
        // A null entry counts as an empty argument, so the joined text and the argument list stay
        // in step.
        const std::wstring argument = arguments[i] ? arguments[i] : L"";
        if (i > 1) m_cmdLine += L' ';
        m_cmdLine += argument;
        m_arguments.push_back(argument);
    }
}

bool CCmdLineParse::Parse(const std::wstring& text) {
    m_values.clear();
    return ParseText(text);
}

bool CCmdLineParse::Parse() {
    // With no arguments the joined line is empty, and the text parse fails with a last error.
    if (m_arguments.empty()) {
        return Parse(m_cmdLine);
    }
    m_values.clear();
    bool any = false;
    for (const std::wstring& argument : m_arguments) {
        std::wstring name;
        std::wstring value;
        if (SplitWholeArgument(argument, name, value)) {
            m_values[LowerName(name)] = value;
            any = true;
        } else if (ParseText(argument)) {
            any = true;
        } else {
            ClearLastErr();  // text without pairs between the pairs is ignored
        }
    }
    if (!any) {
        SetLastErr(ErrText::kCmdLineParse, m_cmdLine);
    }
    return any;
}

bool CCmdLineParse::ParseText(const std::wstring& text) {
    std::vector<std::vector<std::wstring>> matches;
    // A failed match and a text with no pair both count as a parse error for the whole text.
    if (!m_regex.fetchAll(matches, kPairPattern, text) || matches.empty()) {
        SetLastErr(ErrText::kCmdLineParse, text);
        return false;
    }
    for (const std::vector<std::wstring>& match : matches) {
        // A match holds the whole pair and its two groups, so any other size is reported with its
        // matched text.
        if (match.size() != 3) {
            SetLastErr(ErrText::kCmdLineArgument, match.empty() ? std::wstring(L"无") : match[0]);
            return false;
        }
        // The key is group 1 lower-cased with its '/': "/Path=x" is stored under "/path".
        m_values[LowerName(match[1])] = match[2];
    }
    return true;
}

bool CCmdLineParse::GetValue(const std::wstring& name, std::wstring& value) const {
    if (name.empty()) {
        return false;
    }
    const auto it = m_values.find(LowerName(name));
    if (it == m_values.end()) {
        return false;
    }
    // Quotes are stripped before blanks, so a quoted " a " yields a.
    value = TrimBlanks(StripQuotes(it->second));
    return true;
}

void CCmdLineParse::SetValue(const std::wstring& name, const std::wstring& value) {
    m_values[name] = value;
}

void CCmdLineParse::BuildCmdLine(std::wstring& text) const {
    std::wstring line;
    for (const auto& [name, value] : m_values) {
        if (!line.empty()) line += L' ';
        // Keys already hold the '/', so an item reads /name="value"; std::map gives the ascending
        // name order.
        line += name + L"=\"" + StripQuotes(value) + L"\"";
    }
    text = line;
}

void CCmdLineParse::BuildArgList(std::vector<std::wstring>& arguments) const {
    arguments.clear();
    for (const auto& [name, value] : m_values) {
        arguments.push_back(name + L"=" + StripQuotes(value));
    }
}

}  // namespace ShareCode
