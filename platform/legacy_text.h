#pragma once

// Decoding of legacy Chinese text (GB18030, a superset of GBK / code page 936)
// through iconv, for bytes that are not UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The decoded text, or nothing when the bytes are not valid GB18030.
std::optional<std::wstring> Gb18030ToWide(std::string_view bytes);

// The decoded text with U+FFFD in place of each undecodable byte and of an
// incomplete sequence at the end.
std::wstring Gb18030ToWideLenient(std::string_view bytes);

}  // namespace platform
