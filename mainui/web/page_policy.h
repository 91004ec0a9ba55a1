#pragma once

// What service pages may make the program do, in one place:
//   - which functions a web dialog binds for its mode (no others);
//   - which links a page may open: http and https only, in the browser;
//   - which register path a page may set: a relative service path;
//   - scripts the program runs in pages: arguments as JSON string literals.

#include <string>
#include <vector>

namespace kit {

// The page functions of a web dialog in `mode`: the three every page has,
// then the mode's own.
std::vector<std::wstring> WkeDlgFunctions(int mode);

// http or https with a host, no control characters or blanks.
bool IsPageLinkAllowed(const std::wstring& url);

// A relative path of the service: letters, digits, "_", "-", ".", "/";
// not starting with "/", no ".." part, no "//".
bool IsServicePath(const std::wstring& path);

// `text` as a JSON string literal (quotes included), with U+2028 and U+2029
// escaped too, so it stays one literal inside any script.
std::wstring JsonStringLiteral(const std::wstring& text);

// `function("arg")`: a call of a page function with one text argument.
std::wstring ScriptCall(const std::wstring& function, const std::wstring& argument);

}  // namespace kit
