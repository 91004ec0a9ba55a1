#pragma once

// Percent-encoding, decoding and normalisation of URL texts, and query strings
// built from a map. All texts are byte strings.

#include <map>
#include <string>
#include <string_view>

namespace ShareCode {

// Blank -> "%20", "+" -> "%2B"; letters, digits and "*-._" stay; with
// `keepUrl` also "/:?&=" and existing "%XX" escapes stay; every other byte
// becomes "%XX" with upper-case digits.
std::string UrlEncode(std::string_view bytes, bool keepUrl);

// "+" -> blank; "%XX" becomes its byte, except escapes of letters, digits and
// "!$&'()*,-./:;=?_@", which stay as they are; a "%" without two hex digits stays.
std::string UrlDecode(std::string_view bytes);

// With `keepUrl` (how every request address is prepared) the address keeps its
// meaning: existing escapes, every reserved and unreserved character ("+",
// "#", "[", "]", "~", "!", "$", "'", "(", ")", ",", ";", "@" among them) stay
// as they are, and only bytes that may not stand in a URL are escaped: blanks,
// control bytes, "%" without two hex digits, '"', "<", ">", "\", "^", "`", "{",
// "|", "}" and non-ASCII bytes (as UTF-8; non-UTF-8 text is taken as ANSI and
// converted first). Without `keepUrl`: `UrlDecode`, ANSI to UTF-8 when the
// result is not UTF-8, then `UrlEncode` without the flag.
std::string UrlEncodeUtf8(std::string_view bytes, bool keepUrl);

// `UrlDecode`, then ANSI to UTF-8 unless the result is UTF-8.
std::string UrlDecodeToUtf8(std::string_view bytes);

// "key=value" pairs in ascending key order joined by "&"; with `encode` keys
// and values go through `UrlEncode` without the flag first.
std::string BuildQueryString(const std::map<std::string, std::string>& values, bool encode);

// base + "?" + the query string of the map.
std::string BuildUrl(std::string_view base, const std::map<std::string, std::string>& values,
                     bool encode);

}  // namespace ShareCode
