#pragma once

// Byte encodings of INI files: UTF-16LE with the signature FF FE (what the
// program writes), and UTF-8 with or without its signature (files made by
// other programs). A file is written back in the encoding it was read in.

#include <string>
#include <string_view>

namespace ShareCode {

enum class IniEncoding { Utf16Le, Utf8WithBom, Utf8 };

struct DecodedIni {
    std::wstring text;
    IniEncoding encoding = IniEncoding::Utf16Le;
    // False for unsigned bytes that are not UTF-8 (a legacy code page, for
    // example): writing the decoded text back would replace characters.
    bool rewritable = true;
};

// An empty file counts as UTF-16LE, the encoding new files get.
DecodedIni DecodeIniBytes(std::string_view bytes);
std::string EncodeIniText(std::wstring_view text, IniEncoding encoding);

}  // namespace ShareCode
