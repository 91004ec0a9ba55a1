/*
 * String checks and builders for what service pages may do: the page functions a dialog mode
 * binds, filters for links and register paths, and JSON escaping used to build script calls. None
 * of these functions keeps any state; each one works only on its arguments.
 */
#include "mainui/web/page_policy.h"

#include <cwctype>

namespace kit {

std::vector<std::wstring> WkeDlgFunctions(int mode) {
    // The three shared names always come first; modes without a case get only these.
    std::vector<std::wstring> names{L"jsCopyTextData", L"jsCommonTipDlg", L"jsGetSystemInfo"};
    switch (mode) {
        case 1:
        case 7:
        case 8:
            names.push_back(L"jsLoginDlgNotify");
            break;
        case 4:
        case 9:
            names.push_back(L"UserinfoDlgNotify");
            break;
        case 5:
            names.push_back(L"jsAboutDlgNotify");
            break;
        case 10:
            names.push_back(L"fb_close");
            names.push_back(L"fb_OpenUrl");
            break;
        default:
            break;
    }
    return names;
}

bool IsPageLinkAllowed(const std::wstring& url) {
    const size_t colon = url.find(L"://");
    if (colon == std::wstring::npos) return false;
    std::wstring scheme;
    for (size_t i = 0; i < colon; ++i) scheme += static_cast<wchar_t>(std::towlower(url[i]));
    if (scheme != L"http" && scheme != L"https") return false;
    const size_t hostStart = colon + 3;
    if (hostStart >= url.size() || url[hostStart] == L'/' || url[hostStart] == L'?' ||
        url[hostStart] == L'#') {
        return false;
    }
    // The whole URL is scanned, so a space or tab anywhere refuses it.
    for (wchar_t c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsServicePath(const std::wstring& path) {
    if (path.empty() || path.front() == L'/') return false;
    for (wchar_t c : path) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                        (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' || c == L'.' ||
                        c == L'/';
        if (!ok) return false;
    }
    // "a//b" is refused here.
    if (path.find(L"//") != std::wstring::npos) return false;
    // No ".." part anywhere.
    size_t start = 0;
    // Walks the segments between slashes; `<=` lets the last segment be checked as well. "a/../b"
    // is refused, while "a/..b" passes because its segment is "..b". With a trailing "/", start
    // reaches size + 1 and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos) end = path.size();
        // The segment must be exactly "..", both in content and in length.
        if (path.compare(start, end - start, L"..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::wstring JsonStringLiteral(const std::wstring& text) {
    static const wchar_t* hex = L"0123456789abcdef";
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                out += L"\\\"";
                break;
            case L'\\':
                out += L"\\\\";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\r':
                out += L"\\r";
                break;
            case L'\t':
                out += L"\\t";
                break;
            case L'\b':
                out += L"\\b";
                break;
            case L'\f':
                out += L"\\f";
                break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == L'<') {
                    // "<" too: no "</script>" can end a page's script early.
                    const unsigned v = static_cast<unsigned>(c);
                    out += L"\\u";
                    out += hex[(v >> 12) & 0xF];
                    out += hex[(v >> 8) & 0xF];
                    out += hex[(v >> 4) & 0xF];
                    out += hex[v & 0xF];
                } else if (static_cast<unsigned>(c) > 0xFFFF) {
                    // A UTF-16 pair, as scripts count characters.
                    const unsigned v = static_cast<unsigned>(c) - 0x10000;
                    for (unsigned unit : {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)}) {
                        out += L"\\u";
                        out += hex[(unit >> 12) & 0xF];
                        out += hex[(unit >> 8) & 0xF];
                        out += hex[(unit >> 4) & 0xF];
                        out += hex[unit & 0xF];
                    }
                } else {
                    // Any other character, including non-ASCII ones up to U+FFFF, is copied as is.
                    out += c;
                }
                break;
        }
    }
    out += L"\"";
    return out;
}

std::wstring ScriptCall(const std::wstring& function, const std::wstring& argument) {
    // Example: ScriptCall(L"adStatus", L"a\"b") gives adStatus("a\"b");
    return function + L"(" + JsonStringLiteral(argument) + L");";
}

}  // namespace kit
