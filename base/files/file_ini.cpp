/*
 * Implements CFileIni on top of IniText. Each read loads and decodes the whole file, or inside a
 * ReadBatch one shared copy, and looks the key up in m_section. Each write reads the current file,
 * sets the key in that text, encodes it again in the file's own encoding and replaces the file
 * atomically. Numbers are converted by hand or with to_chars and a fixed C locale, so the user's
 * locale never changes the text. Failures that would lose a setting are reported through
 * DebugOutput.
 */
#include "base/files/file_ini.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/files/atomic_file.h"
#include "base/files/ini_encoding.h"
#include "base/files/ini_text.h"
#include "base/system/debug_sink.h"
#include "base/text/string_helpers.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

// Matches C isspace in the C locale: the space and the range from tab to carriage return.
bool IsCSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Like the C runtime's decimal conversion: leading white space, an optional
// sign, then digits up to the first other character; held to the range.
template <typename Int>
Int LeadingInteger(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    using Limits = std::numeric_limits<Int>;
    // Accumulate as a negative number: its range is the larger one.
    Int value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const Int digit = static_cast<Int>(text[i] - L'0');
        // The check runs before multiplying so value never leaves the range. For int, value
        // -214748364 and digit 8 pass, because (min+8)/10 is -214748364, and give min. Digit 9
        // gives (min+9)/10 = -214748363, which is larger, so it marks overflow.
        if (overflow || value < (Limits::min() + digit) / 10) {
            overflow = true;
            continue;
        }
        value = static_cast<Int>(value * 10 - digit);
    }
    if (overflow) {
        // Past the range the result clamps: "99999999999" gives the int maximum and "-99999999999"
        // the minimum. Digits after the overflow are still consumed.
        return negative ? Limits::min() : Limits::max();
    }
    if (negative) {
        return value;
    }
    // Without a minus sign, the one value with no positive counterpart, such as "2147483648" for
    // int, becomes the maximum instead of wrapping.
    return value == Limits::min() ? Limits::max() : static_cast<Int>(-value);
}

locale_t NumericLocale() {
    // Created once and kept for the process, so strtod_l reads "1.5" the same way under any user
    // locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// The leading number as the C runtime reads it in the "C" locale.
double LeadingDouble(std::wstring_view text) {
    std::string ascii;
    for (const wchar_t c : text) {
        // Conversion stops at the first non-ASCII or zero character, so strtod_l only sees the
        // prefix before it.
        if (c <= 0 || c > 0x7F) {
            break;
        }
        ascii.push_back(static_cast<char>(c));
    }
    return strtod_l(ascii.c_str(), nullptr, NumericLocale());
}

template <typename Number>
std::wstring NumberText(Number value) {
    char buffer[64];
    // to_chars writes plain decimal digits with a leading minus and never uses the locale; 64
    // characters hold any integer type.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::wstring(buffer, result.ptr);
}

template <typename Real>
std::optional<std::wstring> FixedText(Real value) {
    // Large enough for the longest fixed form of a double.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return std::wstring(buffer, result.ptr);
}

std::string ToPath(const std::wstring& path) {
    return platform::WideToUtf8(path);
}

// Settings that cannot be stored are worth a diagnostic line.
void Report(const std::string& what, const std::string& file, int error = 0) {
    std::string line = "CFileIni: " + what + " " + file;
    if (error != 0) {
        line += ": " + std::string(std::strerror(error));
    }
    DebugOutput(platform::Utf8ToWide(line + "\n"));
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

CFileIni::CFileIni(const CFileIni& other)
    : m_path(other.m_path), m_section(other.m_section), m_userText(other.m_userText) {}

CFileIni& CFileIni::operator=(const CFileIni& other) {
    m_path = other.m_path;
    m_section = other.m_section;
    m_userText = other.m_userText;
    // The depth is kept, because live ReadBatch objects on this object still count it down;
    // dropping the cached text makes the next batched read load the current path.
    m_batchText.reset();
    return *this;
}

void CFileIni::SetFile(const std::wstring& path) {
    m_path = path;
    m_batchText.reset();
    const std::string file = ToPath(path);
    // An existing path is left as it is, whatever it holds.
    if (file.empty() || PathExists(file)) {
        return;
    }
    // O_EXCL makes the open fail rather than touch a file made in the meantime; the EEXIST from
    // that race is not reported.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EEXIST) {
            Report("cannot create", file, errno);
        }
        return;
    }
    // A short write or a failed close is reported, but the file that was made stays.
    const bool written = ::write(fd, "\xFF\xFE", 2) == 2;
    if (::close(fd) != 0 || !written) {
        Report("cannot write", file);
    }
}

CFileIni::ReadBatch::ReadBatch(const CFileIni& ini) : m_ini(ini) {
    ++m_ini.m_batchDepth;
}

CFileIni::ReadBatch::~ReadBatch() {
    // Only the end of the outermost batch drops the copy; later reads go back to the file.
    if (--m_ini.m_batchDepth == 0) {
        m_ini.m_batchText.reset();
    }
}

std::optional<IniText> CFileIni::ReadFile() const {
    std::string bytes;
    if (m_path.empty() || !ReadWholeFile(ToPath(m_path), bytes, kMaxFileBytes)) {
        return std::nullopt;
    }
    return IniText(DecodeIniBytes(bytes).text);
}

std::optional<std::wstring> CFileIni::ReadValue(const std::wstring& key) const {
    if (m_batchDepth == 0) {
        const std::optional<IniText> text = ReadFile();
        return text ? text->Find(m_section, key) : std::nullopt;
    }
    // An empty outer optional means nothing has been read yet. An unreadable file is cached as an
    // empty inner optional, so it is not read again until the batch ends.
    if (!m_batchText) {
        m_batchText = ReadFile();
    }
    return *m_batchText ? (*m_batchText)->Find(m_section, key) : std::nullopt;
}

std::optional<std::wstring> CFileIni::ReadUsableValue(const std::wstring& key) const {
    std::optional<std::wstring> value = ReadValue(key);
    // Empty values and values longer than kMaxValueLength UTF-16 units count as absent, so the
    // getters return their default. A 300-unit value gives the default, never its first 259 units.
    if (!value || value->empty() || platform::Utf16Length(*value) > kMaxValueLength) {
        return std::nullopt;
    }
    return value;
}

std::wstring CFileIni::GetString(const std::wstring& key, const std::wstring& defaultValue) const {
    return ReadUsableValue(key).value_or(defaultValue);
}

int CFileIni::GetInt(const std::wstring& key, int defaultValue) const {
    const std::optional<std::wstring> value = ReadUsableValue(key);
    return value ? LeadingInteger<int>(*value) : defaultValue;
}

int CFileIni::GetProfileInt(const std::wstring& key, int defaultValue) const {
    return GetInt(key, defaultValue);
}

bool CFileIni::GetBool(const std::wstring& key, bool defaultValue) const {
    const std::optional<std::wstring> value = ReadUsableValue(key);
    // Only the leading integer counts: "1" and "5" are true; "0", "-1" and "yes" are false.
    return value ? LeadingInteger<int>(*value) > 0 : defaultValue;
}

int64_t CFileIni::GetInt64(const std::wstring& key, int64_t defaultValue) const {
    const std::optional<std::wstring> value = ReadUsableValue(key);
    return value ? LeadingInteger<int64_t>(*value) : defaultValue;
}

float CFileIni::GetFloat(const std::wstring& key, float defaultValue) const {
    const std::optional<std::wstring> value = ReadUsableValue(key);
    return value ? static_cast<float>(LeadingDouble(*value)) : defaultValue;
}

double CFileIni::GetDouble(const std::wstring& key, double defaultValue) const {
    const std::optional<std::wstring> value = ReadUsableValue(key);
    return value ? LeadingDouble(*value) : defaultValue;
}

std::vector<std::wstring> CFileIni::GetStringList(const std::wstring& key,
                                                  const std::wstring& separator) const {
    std::vector<std::wstring> list;
    const std::wstring value = GetString(key, L"");
    if (value.empty()) {
        return list;
    }
    size_t start = 0;
    if (!separator.empty()) {
        // With separator ",", the value "a, b,,c" is cut into "a", " b", "" and "c", and each
        // piece is then trimmed. An empty separator skips the loop, so the whole value becomes one
        // item.
        for (size_t found = value.find(separator); found != std::wstring::npos;
             found = value.find(separator, start)) {
            list.push_back(TrimBlanks(value.substr(start, found - start)));
            start = found + separator.size();
        }
    }
    // The text after the last separator is always added, so "a," gives "a" and one empty piece.
    list.push_back(TrimBlanks(value.substr(start)));
    return list;
}

bool CFileIni::WriteValue(const std::wstring& key, const std::wstring& value) {
    if (m_path.empty() || platform::Utf16Length(value) > kMaxValueLength) {
        return false;
    }
    const std::string file = ToPath(m_path);
    std::string bytes;
    DecodedIni decoded;
    // A missing file starts from a default DecodedIni and an empty text; whether that text may be
    // written depends on its rewritable flag.
    if (PathExists(file)) {
        // Never replace what cannot be read: a FIFO, a device or a huge file
        // is not ours to overwrite.
        if (!ReadWholeFile(file, bytes, kMaxFileBytes)) {
            Report("cannot read", file, errno);
            return false;
        }
        decoded = DecodeIniBytes(bytes);
    }
    if (!decoded.rewritable) {
        Report("not rewritten, neither UTF-16LE nor UTF-8:", file);
        return false;
    }
    IniText text(decoded.text);
    // IniText::Set decides whether the value can be stored; if it refuses, the file is not
    // touched.
    if (!text.Set(m_section, key, value)) {
        return false;
    }
    // The text goes back in the encoding it was read in, through a replacement that leaves either
    // the old or the new content.
    if (!ReplaceFileAtomically(file, EncodeIniText(text.Text(), decoded.encoding))) {
        Report("cannot write", file, errno);
        return false;
    }
    // Inside a batch the cached copy becomes the text just written, so batched reads see the new
    // value without reading the file again.
    if (m_batchDepth > 0) {
        m_batchText = std::move(text);
    }
    return true;
}

bool CFileIni::SetString(const std::wstring& key, const std::wstring& value) {
    return WriteValue(key, value);
}

bool CFileIni::SetString(const std::wstring& key, const wchar_t* value) {
    return WriteValue(key, value ? std::wstring(value) : std::wstring());
}

bool CFileIni::SetInt(const std::wstring& key, int value) {
    return WriteValue(key, NumberText(value));
}

bool CFileIni::SetInt(const std::wstring& key, uint32_t value) {
    // The cast keeps the bits: 4294967295 is written as "-1", and GetInt reads it back as -1.
    return WriteValue(key, NumberText(static_cast<int32_t>(value)));
}

bool CFileIni::SetBool(const std::wstring& key, bool value) {
    return WriteValue(key, value ? L"1" : L"0");
}

bool CFileIni::SetByte(const std::wstring& key, uint8_t value) {
    return WriteValue(key, NumberText(static_cast<int>(value)));
}

bool CFileIni::SetInt64(const std::wstring& key, int64_t value) {
    return WriteValue(key, NumberText(value));
}

bool CFileIni::SetFloat(const std::wstring& key, float value) {
    const std::optional<std::wstring> text = FixedText(value);
    return text && WriteValue(key, *text);
}

bool CFileIni::SetDouble(const std::wstring& key, double value) {
    const std::optional<std::wstring> text = FixedText(value);
    return text && WriteValue(key, *text);
}

bool CFileIni::SetStringList(const std::wstring& key, const std::vector<std::wstring>& list) {
    return SetStringList(key, list, L",");
}

bool CFileIni::SetStringList(const std::wstring& key, const std::vector<std::wstring>& list,
                             const std::wstring& separator) {
    std::wstring text;
    for (const std::wstring& item : list) {
        // A separator is added only after non-empty text, so { "", "a" } gives "a" while { "a", ""
        // } gives "a,".
        if (!text.empty()) {
            text += separator;
        }
        text += item;
    }
    return WriteValue(key, text);
}

}  // namespace ShareCode
