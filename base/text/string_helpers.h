#pragma once

// Small text functions: trimming, replacing, splitting, case, random texts and
// MD5 digests as hexadecimal text. Wide text is std::wstring; the narrow forms
// work on UTF-8 byte strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ShareCode {

// The text without leading and trailing characters of the set.
std::wstring TrimChars(const std::wstring& text, const std::wstring& set);
std::string TrimCharsA(const std::string& text, const std::string& set);

// Trims blanks, then tabs, then carriage returns, then line feeds, each kind
// from both ends in its own pass: "\t x \t" becomes " x ".
std::wstring TrimBlanks(const std::wstring& text);
std::string TrimBlanksA(const std::string& text);

std::wstring ReplaceFirst(const std::wstring& text, const std::wstring& from,
                          const std::wstring& to);
// Replaces left to right, continuing after each inserted text. An empty `from`
// changes nothing.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
// Replaces the first occurrence until none is left. When `to` holds `from` the
// text could grow for ever, so then each occurrence is replaced once instead.
void ReplaceAllRepeated(std::wstring& text, const std::wstring& from, const std::wstring& to);

// Appends the pieces between separators; empty pieces are kept except one
// after the last separator. An empty separator gives the whole text as one piece.
void SplitBySeparator(const std::wstring& text, const std::wstring& separator,
                      std::vector<std::wstring>& list, bool trim);
// Appends pieces of `length` characters and the shorter rest; a length of 0
// counts as 1.
void SplitByLength(const std::wstring& text, size_t length, std::vector<std::wstring>& list);

// Lower case with `lower`, upper case without, after the user's character
// rules. The text ends at its first zero character.
std::wstring ChangeCase(const std::wstring& text, bool lower);
std::string ChangeCaseA(const std::string& text, bool lower);

// True when the text holds a line feed, carriage return, blank or tab.
bool HasWhitespace(const std::wstring& text);

// A random value from the system's random source, modulo `bound` when it is
// not 0. The source needs no seed; `reseed` is accepted for callers that ask.
uint32_t RandomNumber(uint32_t bound, bool reseed);
// `count` random characters from A-Z, a-z and 0-9.
std::wstring RandomText(size_t count);
std::string RandomTextA(size_t count);

// 32 hexadecimal digits of the file's MD5; empty when the file cannot be read.
std::wstring FileMd5Text(const std::wstring& path, bool lowerCase);
// True when both files can be read and have the same MD5.
bool SameFileMd5(const std::wstring& path1, const std::wstring& path2);
// MD5 of the text's UTF-8 bytes.
std::wstring TextMd5(const std::wstring& text, bool lowerCase);
std::string DataMd5Text(const void* data, size_t length, bool lowerCase);
// MD5 of the bytes before the terminator; a null pointer counts as no bytes.
std::string StringMd5Text(const char* text, bool lowerCase);

}  // namespace ShareCode
