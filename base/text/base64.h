#pragma once

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of bytes, of wide
// texts as their UTF-8 bytes, and of whole files. Decoding is strict: it reads
// nothing past its input and refuses any character outside the alphabet other
// than line ends, so damaged text is never passed off as data.

#include <cstddef>
#include <string>

#include "base/text/text_buf.h"

namespace ShareCode {

class CBase64Ex {
public:
    CBase64Ex() = default;
    virtual ~CBase64Ex() = default;
    CBase64Ex(const CBase64Ex&) = delete;
    CBase64Ex& operator=(const CBase64Ex&) = delete;

    std::string Encode(const void* bytes, size_t size);
    std::wstring EncodeToWide(const void* bytes, size_t size);
    // Base64 of the text's UTF-8 bytes.
    std::wstring Encode(const std::wstring& text);
    // Base64 of the file's bytes; empty (with a last error) when the file
    // cannot be read or is empty.
    std::wstring EncodeFile(const std::wstring& path);

    // The decoded bytes; empty with a last error for invalid text. Carriage
    // returns and line feeds are skipped. A final group of two or three
    // characters without padding is decoded; a lone final character is not.
    std::string Decode(const char* text, size_t size);
    std::wstring DecodeToWide(const char* text, size_t size);
    std::wstring Decode(const std::wstring& text);
    // Writes the decoded bytes to the file (created or replaced); false when
    // nothing was decoded or the file cannot be written.
    bool DecodeToFile(const std::wstring& text, const std::wstring& path);

    // The codec's last failure; successful calls leave it as it is.
    const wchar_t* GetLastErr() const { return m_lastErr.GetBuf(); }

private:
    CTextBuf m_lastErr{CTextBuf::kDefaultCapacity};
};

}  // namespace ShareCode
