#pragma once

// Typed values in one section of an INI file with the rules of the Windows
// profile functions. Every write goes to the file at once; every read does
// too, except inside a ReadBatch, which reads the file once for many keys.
// Only a regular file of at most kMaxFileBytes is read: anything else reads
// as an empty file and is never written over. New files are UTF-16LE with the signature FF FE;
// UTF-8 files made by other programs are read and written back as UTF-8. Numbers are written and
// read the same way whatever the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files/ini_text.h"

namespace ShareCode {

class CFileIni {
public:
    // The longest value, in UTF-16 units, that is read or written. A longer
    // value is never cut: reading gives the default, writing is refused.
    static constexpr size_t kMaxValueLength = 259;
    // Settings files hold a few kilobytes; a larger one is not read.
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

    // While one is alive, reads of this object answer from one reading of the
    // file instead of reading it per key; writes still go to the file at once
    // and keep that copy current. Batches may nest.
    class ReadBatch {
    public:
        explicit ReadBatch(const CFileIni& ini);
        ~ReadBatch();
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        const CFileIni& m_ini;
    };

    CFileIni() = default;
    virtual ~CFileIni() = default;
    // A copy takes the path, section and text, never a batch's copy.
    CFileIni(const CFileIni& other);
    CFileIni& operator=(const CFileIni& other);

    // Stores the path; a missing file is created holding only FF FE.
    void SetFile(const std::wstring& path);
    const std::wstring& GetFile() const { return m_path; }
    void SetSection(const std::wstring& section) { m_section = section; }
    const std::wstring& GetSection() const { return m_section; }
    // A free text for derived classes; nothing here reads it.
    void SetUserText(const std::wstring& text) { m_userText = text; }
    const std::wstring& GetUserText() const { return m_userText; }

    // Reads give the default when the file, section or key is missing, and
    // when the value is empty.
    std::wstring GetString(const std::wstring& key, const std::wstring& defaultValue) const;
    // The leading decimal integer ("12abc" gives 12, "abc" gives 0), held
    // to the type's range.
    int GetInt(const std::wstring& key, int defaultValue) const;
    int GetProfileInt(const std::wstring& key, int defaultValue) const;
    // True when the leading integer is above 0.
    bool GetBool(const std::wstring& key, bool defaultValue) const;
    int64_t GetInt64(const std::wstring& key, int64_t defaultValue) const;
    // The leading decimal number ("1.5x" gives 1.5, "x" gives 0).
    float GetFloat(const std::wstring& key, float defaultValue) const;
    double GetDouble(const std::wstring& key, double defaultValue) const;
    // The value split at every occurrence of the whole separator, each piece
    // trimmed with TrimBlanks; empty pieces are kept, an empty value gives
    // an empty list.
    std::vector<std::wstring> GetStringList(const std::wstring& key,
                                            const std::wstring& separator) const;

    // Writes are atomic: after a crash the file holds the old or the new
    // content. False when the value is too long or holds a line break, when
    // the file is not in an encoding that can be written back, or when the
    // file cannot be written.
    bool SetString(const std::wstring& key, const std::wstring& value);
    // A null text is written as the empty text.
    bool SetString(const std::wstring& key, const wchar_t* value);
    bool SetInt(const std::wstring& key, int value);
    // The same bits as a signed number: above 2147483647 the text is negative.
    bool SetInt(const std::wstring& key, uint32_t value);
    // "1" or "0".
    bool SetBool(const std::wstring& key, bool value);
    bool SetByte(const std::wstring& key, uint8_t value);
    bool SetInt64(const std::wstring& key, int64_t value);
    // Six decimals: 0.25 is written "0.250000".
    bool SetFloat(const std::wstring& key, float value);
    bool SetDouble(const std::wstring& key, double value);
    // The items joined with ","; leading empty items leave no trace, later
    // ones keep their separators.
    bool SetStringList(const std::wstring& key, const std::vector<std::wstring>& list);
    bool SetStringList(const std::wstring& key, const std::vector<std::wstring>& list,
                       const std::wstring& separator);

protected:
    // The value as stored (empty or long ones included), or nothing when the
    // file, section or key is missing.
    std::optional<std::wstring> ReadValue(const std::wstring& key) const;

private:
    // The file's text, or nothing when it cannot be read.
    std::optional<IniText> ReadFile() const;
    // The non-empty value, within the length limit.
    std::optional<std::wstring> ReadUsableValue(const std::wstring& key) const;
    bool WriteValue(const std::wstring& key, const std::wstring& value);

    std::wstring m_path;
    std::wstring m_section;
    std::wstring m_userText;
    // The copy a ReadBatch holds: nothing read yet, or the text (nothing
    // when the file could not be read).
    mutable int m_batchDepth = 0;
    mutable std::optional<std::optional<IniText>> m_batchText;
};

}  // namespace ShareCode
