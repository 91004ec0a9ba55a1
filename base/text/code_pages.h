#pragma once

// Conversions between wide text, UTF-8 and the "ANSI" code page. The ANSI page
// is the locale's narrow encoding, UTF-8; bytes that are not valid UTF-8 are
// taken as legacy Chinese text (GB18030, which includes GBK). Every input ends
// at its first zero character. Invalid input is replaced (U+FFFD), never
// refused, so every conversion succeeds and a failure text is never written.

#include <exception>
#include <string>
#include <string_view>

namespace ShareCode {

// Conversions with a failure-text output (left unchanged: they cannot fail).
bool Unicode2Utf8(std::wstring_view in, std::string& out, std::wstring* err = nullptr);
bool Utf82Unicode(std::string_view in, std::wstring& out, std::wstring* err = nullptr);
bool Acsi2WideByte(std::string_view in, std::wstring& out, std::wstring* err = nullptr);
bool WideByte2Acsi(std::wstring_view in, std::string& out, std::wstring* err = nullptr);
bool Acsi2Utf8(std::string_view in, std::string& out, std::wstring* err = nullptr);
bool Utf82Acsi(std::string_view in, std::string& out, std::wstring* err = nullptr);

// Value forms: an empty result on failure.
std::wstring ToWString(std::string_view ansi);
std::wstring ToWString(std::wstring_view text);
std::string ToAString(std::wstring_view text);
std::string WideToUtf8(std::wstring_view text);
std::string ToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view utf8);
std::wstring FromUtf8(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// True for well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF) holding at least one byte of 0x80 or more. Plain
// ASCII and an empty text are not UTF-8 for this test.
bool IsUtf8(std::string_view bytes);

// The exception's message read as ANSI text, or as UTF-8.
std::wstring ExceptionWhat(const std::exception& e);
std::wstring ExceptionWhatUtf8(const std::exception& e);

}  // namespace ShareCode
