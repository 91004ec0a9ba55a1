#pragma once

// Legacy Chinese text (GB18030, a superset of GBK / code page 936) through
// iconv: for bytes of media files that are not UTF-8, and for tags written to
// containers that do not take UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The decoded text, or nothing when the bytes are not valid GB18030.
std::optional<std::wstring> Gb18030ToWide(std::string_view bytes);

// The decoded text with U+FFFD in place of each undecodable byte and of an
// incomplete sequence at the end.
std::wstring Gb18030ToWideLenient(std::string_view bytes);

// The text in GB18030; '?' in place of each character it cannot hold (lone
// surrogates, bytes carried from names that were not UTF-8).
std::string WideToGb18030(std::wstring_view text);

}  // namespace platform
