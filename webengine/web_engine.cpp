/*
 * Reads page-call arguments as text or integers, and turns http and https addresses into the
 * origins that views compare with the bound one.
 */
#include "webengine/web_engine.h"

#include <cwctype>

namespace webengine {

std::wstring WebValue::Text() const {
    return isNumber ? std::to_wstring(number) : text;
}

int WebValue::Int() const {
    if (isNumber) return static_cast<int>(number);
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    // "  -42abc" gives -42, "abc" gives 0.
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stops once past the int range, so the long long cannot overflow.
        if (value > 0x7fffffffLL) break;
    }
    return static_cast<int>(negative ? -value : value);
}

std::wstring OriginOf(const std::wstring& url) {
    const size_t colon = url.find(L"://");
    if (colon == std::wstring::npos) return {};
    std::wstring scheme;
    for (size_t i = 0; i < colon; ++i) scheme += static_cast<wchar_t>(std::towlower(url[i]));
    if (scheme != L"http" && scheme != L"https") return {};
    const size_t start = colon + 3;
    // The authority ends at the first "/", "?" or "#", or at the end.
    size_t end = url.find_first_of(L"/?#", start);
    if (end == std::wstring::npos) end = url.size();
    std::wstring authority = url.substr(start, end - start);
    // User information makes the address ambiguous: no origin.
    if (authority.empty() || authority.find(L'@') != std::wstring::npos) return {};
    for (auto& c : authority) c = static_cast<wchar_t>(std::towlower(c));
    const std::wstring defaultPort = scheme == L"http" ? L":80" : L":443";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) ==
            0 &&
        authority.back() != L']') {
        authority.resize(authority.size() - defaultPort.size());
    }
    return scheme + L"://" + authority;
}

}  // namespace webengine
