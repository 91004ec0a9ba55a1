#pragma once

// File names for downloads, taken from what a server sends (the
// Content-Disposition header, the address) and made safe: the result is one
// plain name that cannot leave the target folder.

#include <string>
#include <string_view>

namespace ShareCode {

// One safe file name: the part after the last "/" or "\", without control
// characters, surrounding blanks and leading dots, cut to at most
// kMaxDownloadNameBytes bytes of UTF-8 (keeping a short extension). Empty
// when nothing usable is left ("", ".", "..").
inline constexpr size_t kMaxDownloadNameBytes = 200;
std::wstring SanitizeDownloadName(const std::wstring& name);

// The file name of the Content-Disposition header among the header lines of
// one reply: "filename*" (RFC 5987, UTF-8 or ISO-8859-1) before "filename"
// (quoted or plain). Not yet sanitised; empty when there is none.
std::wstring FileNameFromHeaders(std::string_view headers);

// The last path segment of the address, percent-decoded; the query and the
// fragment do not count. Not yet sanitised.
std::wstring FileNameFromUrl(std::string_view url);

}  // namespace ShareCode
