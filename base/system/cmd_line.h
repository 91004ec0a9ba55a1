#pragma once

// Command lines of named values "/name=value". The parser reads them into a
// map of lower-case names; the builder writes the map back, as one display
// text or as an argument list for a child program, where every value is its
// own argument and needs no quoting.

#include <map>
#include <string>
#include <vector>

#include "base/text/regex_helper.h"
#include "base/unite_base.h"

namespace ShareCode {

class CCmdLineParse : public CUniteBase {
public:
    CCmdLineParse() = default;
    // Arguments 1 to count - 1 (argument 0 is the program); the command line
    // text is them joined by one blank. The map stays empty until Parse.
    CCmdLineParse(int count, const wchar_t* const* arguments);

    // Reads every "/name=value" of the text into the map (names lower-cased,
    // values as written, quotes included); a later value of a name wins. A
    // value is either a double-quoted text (which may hold blanks and "=") or
    // a run of non-blank characters, which may be empty. False, with a last
    // error, when the text holds no such pair.
    bool Parse(const std::wstring& text);
    // Parses what the constructor was given: each argument that is one
    // "/name=value" is taken whole, so a value with blanks or quotes passed as
    // its own argument stays intact; other arguments are parsed as text.
    bool Parse();

    // The value without its surrounding double quotes and blanks; the name is
    // lower-cased for the lookup. False for an empty or unknown name.
    bool GetValue(const std::wstring& name, std::wstring& value) const;
    // Stores the value under the name as given (not lower-cased).
    void SetValue(const std::wstring& name, const std::wstring& value);

    // For display: /name="value" items in ascending name order, joined by
    // one blank. Nothing inside a value is escaped.
    void BuildCmdLine(std::wstring& text) const;
    // For starting a program: one "/name=value" argument per item in ascending
    // name order, the value without surrounding double quotes.
    void BuildArgList(std::vector<std::wstring>& arguments) const;

    const std::wstring& GetCmdLine() const { return m_cmdLine; }

private:
    bool ParseText(const std::wstring& text);

    std::wstring m_cmdLine;
    std::vector<std::wstring> m_arguments;  // as given to the constructor
    CRegExW m_regex;
    std::map<std::wstring, std::wstring> m_values;
};

}  // namespace ShareCode
