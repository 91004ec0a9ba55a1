/*
 * Turns text a server sends into download file names. FileNameFromHeaders scans reply header lines
 * for Content-Disposition, splits its parameters with SplitParameters and decodes an RFC 5987
 * filename* with DecodeExtendedValue; FileNameFromUrl takes the last path segment of an address.
 * Neither result is sanitised; SanitizeDownloadName strips directories and control characters and
 * limits the UTF-8 length. The anonymous-namespace helpers work on bytes: percent-decoding, ASCII
 * lower-casing and blank trimming.
 */
#include "base/net/download_name.h"

#include <cctype>
#include <cwctype>
#include <vector>

#include "base/text/code_pages.h"

namespace ShareCode {

namespace {

// -1 marks a character that is not a hex digit, so callers test for >= 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' is decoded only when two hex digits follow: "a%20b" gives "a b", while "%zz" or a trailing
// "%2" is copied as is. Decoded bytes can be any value, '/' included, so names are sanitised
// afterwards.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7f out of tolower's undefined negative range.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Leading blanks are spaces and tabs; at the end CR and LF go too, so a header line split at LF
// loses its CR.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

struct Parameter {
    std::string name;   // lower case
    std::string value;  // quotes removed
};

// "type; name=value; name="quoted \" value"" split into its parameters.
std::vector<Parameter> SplitParameters(std::string_view value) {
    std::vector<Parameter> parameters;
    // Parsing starts after the first ';', so the disposition type such as "attachment" is never a
    // parameter; with no ';' the result is empty.
    size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;  // past ";"
        const size_t equals = value.find('=', i);
        const size_t nextSemicolon = value.find(';', i);
        // A segment with no '=' before the next ';' is skipped, and when no '=' follows at all,
        // parsing ends.
        if (equals == std::string_view::npos ||
            (nextSemicolon != std::string_view::npos && nextSemicolon < equals)) {
            i = nextSemicolon;
            continue;
        }
        Parameter parameter;
        parameter.name = Lower(Trim(value.substr(i, equals - i)));
        size_t j = equals + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        // Quoted values: a backslash escapes the next character, so a \"b\".txt in quotes gives a
        // "b".txt; an unclosed quote takes the rest of the text.
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                parameter.value += value[j++];
            }
            i = value.find(';', j);
        } else {
            // Unquoted values run to the next ';' and are trimmed, so "size = 3 ;" gives the name
            // size and the value 3.
            const size_t end = value.find(';', j);
            parameter.value = std::string(Trim(
                value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
            i = end;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// RFC 5987: charset'language'percent-encoded bytes.
std::wstring DecodeExtendedValue(const std::string& value) {
    // Both apostrophes are needed and the language between them is ignored: UTF-8''my%20file.txt
    // gives charset utf-8 and the bytes "my file.txt". Any other charset gives empty, so the
    // caller falls back to the plain filename.
    const size_t first = value.find('\'');
    const size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
    if (second == std::string::npos) return {};
    const std::string charset = Lower(value.substr(0, first));
    const std::string bytes = PercentDecode(value.substr(second + 1));
    if (charset == "utf-8") return FromUtf8(bytes);
    if (charset == "iso-8859-1") {
        std::wstring out;
        // ISO-8859-1 bytes are the first 256 code points, so each byte becomes the wchar_t of the
        // same value.
        for (unsigned char c : bytes) out += static_cast<wchar_t>(c);
        return out;
    }
    return {};
}

// Lengths are measured in UTF-8 bytes, the unit of kMaxDownloadNameBytes, not in wchar_t.
size_t Utf8Size(const std::wstring& text) {
    return ToUtf8(text).size();
}

}  // namespace

std::wstring SanitizeDownloadName(const std::wstring& name) {
    std::wstring text = name;
    // Only the part after the last separator of either kind is kept: "../x/report.pdf" and
    // "x\report.pdf" both give "report.pdf".
    const size_t separator = text.find_last_of(L"/\\");
    if (separator != std::wstring::npos) text = text.substr(separator + 1);
    std::wstring clean;
    for (wchar_t c : text) {
        // C0 controls, DEL and the C1 range 0x80 to 0x9f are dropped.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
        clean += c;
    }
    // Leading blanks and dots go, trailing ones only blanks: " ..notes.txt " gives "notes.txt",
    // and a name made only of dots gives empty.
    const size_t first = clean.find_first_not_of(L" \t.");
    if (first == std::wstring::npos) return {};
    const size_t last = clean.find_last_not_of(L" \t");
    clean = clean.substr(first, last - first + 1);
    if (Utf8Size(clean) <= kMaxDownloadNameBytes) return clean;
    // Too long for a file name once ".part" is added: shorten the title and
    // keep a short extension.
    std::wstring extension;
    const size_t dot = clean.rfind(L'.');
    // The extension counts only when the last dot is at most 16 characters from the end, dot
    // included; otherwise the whole name is shortened from its end.
    if (dot != std::wstring::npos && clean.size() - dot <= 16) extension = clean.substr(dot);
    std::wstring title = clean.substr(0, clean.size() - extension.size());
    // Characters come off the end of the title until title and extension fit in 200 UTF-8 bytes;
    // an extension of at most 16 characters fits by itself, so the loop ends.
    while (!title.empty() && Utf8Size(title) + Utf8Size(extension) > kMaxDownloadNameBytes) {
        title.pop_back();
    }
    return title + extension;
}

std::wstring FileNameFromHeaders(std::string_view headers) {
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string_view::npos) end = headers.size();
        const std::string_view line = headers.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            Lower(Trim(line.substr(0, colon))) != "content-disposition") {
            continue;
        }
        std::wstring plain;
        for (const Parameter& parameter : SplitParameters(line.substr(colon + 1))) {
            // A filename* that decodes is returned at once; otherwise the first plain filename of
            // this header is used, and a header with neither lets the search go on to later lines.
            if (parameter.name == "filename*") {
                const std::wstring extended = DecodeExtendedValue(parameter.value);
                if (!extended.empty()) return extended;
            } else if (parameter.name == "filename" && plain.empty()) {
                // Raw bytes: UTF-8, or legacy Chinese text from older servers.
                plain = ToWString(std::string_view(parameter.value));
            }
        }
        if (!plain.empty()) return plain;
    }
    return {};
}

std::wstring FileNameFromUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const size_t path = url.find('/', scheme + 3);
        url = path == std::string_view::npos ? std::string_view() : url.substr(path);
    }
    // Query and fragment are cut before the last '/' is looked for, so a '/' inside them cannot
    // pick the segment; a trailing '/' gives an empty name.
    const size_t end = url.find_first_of("?#");
    if (end != std::string_view::npos) url = url.substr(0, end);
    const size_t slash = url.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
    return ToWString(std::string_view(PercentDecode(segment)));
}

}  // namespace ShareCode
