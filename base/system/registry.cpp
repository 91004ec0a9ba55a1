/*
 * Wraps a key store, taken from CRegistryStore::Default at construction, with one open key, a root
 * and a current value name. Key opens a sub-key under the root, asking for read and write and
 * falling back to read-only. Getters query the current value twice, once for type and size and
 * once for the bytes. Setters encode little-endian bytes and pass them to SetValue. Failures throw
 * std::runtime_error with texts of the form Err:code,name,operation, except DeleteValue, which
 * answers false. A missing value yields the default or a null pointer, and in deletions a code.
 */
#include "base/system/registry.h"

#include <cwctype>
#include <stdexcept>

#include "base/system/sys_info.h"
#include "base/text/code_pages.h"
#include "base/text/text_format.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

[[noreturn]] void Throw(const std::string& text) {
    throw std::runtime_error(text);
}

[[noreturn]] void ThrowCode(LONG code, const std::wstring& name, const char* operation) {
    Throw(StringFormatA("Err:%d,%s,%s", code, ToAString(name), operation));
}

LONG DeleteSub(const std::shared_ptr<CRegistryStore>& store, HKEY parent,
               const std::wstring& subKey, bool recurse, const char* operation) {
    // A null parent throws before the store is asked, so a CRegistryEx without an open key cannot
    // delete sub-keys.
    if (parent == nullptr) {
        Throw(StringFormatA("Err:hKey ==NULL,%s", operation));
    }
    const LONG code =
        recurse ? store->DeleteKeyTree(parent, subKey) : store->DeleteEmptyKey(parent, subKey);
    // A sub-key that is already gone is no error: ERROR_FILE_NOT_FOUND is returned, so the caller
    // can still tell it from ERROR_SUCCESS.
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        Throw(StringFormatA("Err:%d,%s,%s", code, ToAString(subKey), operation));
    }
    return code;
}

// Leading decimal digits, as far as they fit.
uint32_t LeadingNumber(const std::wstring& text) {
    // Stops at the first non-digit and saturates: 42abc gives 42, an empty text 0, and 99999999999
    // gives 0xFFFFFFFF; the check after every digit keeps the 64-bit value from overflowing.
    uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - L'0');
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

// UTF-16LE bytes up to the first terminator.
std::wstring FirstString(const std::vector<uint8_t>& bytes) {
    std::u16string units;
    // Bytes are taken in little-endian pairs; an odd last byte is ignored and a value with no
    // terminator is read to its end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    // For a multi-string value only its first string comes back.
    return platform::Utf16ToWide(units);
}

}  // namespace

CRegistryEx::CRegistryEx(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                         bool use64View)
    : m_store(CRegistryStore::Default()), m_root(root), m_use64View(use64View) {
    // With an empty sub-key no key is opened here, and getters throw until Key or Attach supplies
    // one.
    if (!subKey.empty()) {
        Key(subKey);
    }
    m_valueName = valueName;
}

CRegistryEx::~CRegistryEx() {
    Close();
}

uint32_t CRegistryEx::AdjustAccess(uint32_t access, const std::wstring& subKey) const {
    // With the 64-bit view off or on a 32-bit system access is unchanged; otherwise a sub-key
    // containing wow6432node in any case, such as Software\WOW6432Node\X, gets KEY_WOW64_32KEY,
    // and any other gets KEY_WOW64_64KEY.
    if (!m_use64View || !CSysInfo::Is64BitOS()) {
        return access;
    }
    std::wstring lower = subKey;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return access |
           (lower.find(L"wow6432node") != std::wstring::npos ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

CRegistryEx& CRegistryEx::Key(const std::wstring& subKey) {
    // The old key is closed first, so a failed open leaves no key rather than the previous one.
    Close();
    HKEY key = nullptr;
    LONG code = m_store->OpenKey(m_root, subKey, AdjustAccess(KEY_READ | KEY_WRITE, subKey), &key);
    if (code != ERROR_SUCCESS) {
        // A key the caller may only read still opens, read-only.
        code = m_store->OpenKey(m_root, subKey, AdjustAccess(KEY_READ, subKey), &key);
    }
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, subKey, "CRegistryEx::Key");
    }
    m_key = key;
    return *this;
}

void CRegistryEx::Close() {
    if (m_key != nullptr) {
        m_store->CloseKey(m_key);
        m_key = nullptr;
    }
}

void CRegistryEx::Attach(HKEY key) {
    // Takes ownership: Close or the destructor closes the key unless Detach hands it back; a key
    // from Detach is the caller's to close.
    Close();
    m_key = key;
}

HKEY CRegistryEx::Detach() {
    HKEY key = m_key;
    m_key = nullptr;
    return key;
}

void CRegistryEx::SetRootKey(HKEY root) {
    // The open key belonged to the old root, so it is closed and Key must be called again.
    Close();
    m_root = root;
}

std::wstring CRegistryEx::GetSz(const std::wstring& defaultValue) {
    if (m_key == nullptr) {
        Throw(
            StringFormatA("Err:hKey is null,%s,%s", ToAString(m_valueName), "CRegistryEx::GetSz"));
    }
    uint32_t type = 0;
    uint32_t size = 0;
    // The first query has no buffer and only gets the type and byte size; a missing value returns
    // the default without throwing.
    LONG code = m_store->QueryValue(m_key, m_valueName, &type, nullptr, &size);
    if (code == ERROR_FILE_NOT_FOUND) {
        return defaultValue;
    }
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, m_valueName, "CRegistryEx::GetSz");
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
        Throw(StringFormatA("Err:type not match(%d),%s,%s", type, ToAString(m_valueName),
                            "CRegistryEx::GetSz"));
    }
    // The store may fill only size bytes, so the two extra zero bytes give FirstString a
    // terminator in every case; a 6-byte abc stored without one still ends.
    std::vector<uint8_t> bytes(size + 2, 0);
    code = m_store->QueryValue(m_key, m_valueName, &type, bytes.data(), &size);
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, m_valueName, "CRegistryEx::GetSz");
    }
    return FirstString(bytes);
}

const uint8_t* CRegistryEx::GetBinary(uint32_t* size) {
    // The previous buffer goes first, so a pointer from an earlier GetBinary is invalid after this
    // call, even when it throws.
    FreeBinary();
    if (m_key == nullptr) {
        Throw(StringFormatA("Err:hRegKey is null,%s,%s", ToAString(m_valueName),
                            "CRegistryEx::GetBinary"));
    }
    uint32_t type = 0;
    uint32_t length = 0;
    LONG code = m_store->QueryValue(m_key, m_valueName, &type, nullptr, &length);
    if (code == ERROR_FILE_NOT_FOUND) {
        // Null means no such value; an existing empty value gets a non-null pointer below.
        return nullptr;
    }
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, m_valueName, "CRegistryEx::GetBinary");
    }
    if (type != REG_BINARY) {
        Throw(StringFormatA("Err:type not match(%d),%s,%s", type, ToAString(m_valueName),
                            "CRegistryEx::GetBinary"));
    }
    // m_bytes owns the data the returned pointer refers to, valid until the next GetBinary,
    // FreeBinary or destruction.
    m_bytes.assign(length, 0);
    code = m_store->QueryValue(m_key, m_valueName, &type, m_bytes.data(), &length);
    if (code != ERROR_SUCCESS) {
        FreeBinary();
        ThrowCode(code, m_valueName, "CRegistryEx::GetBinary");
    }
    // The second query may report fewer bytes, and the buffer is cut to that count.
    m_bytes.resize(length);
    if (size != nullptr) {
        *size = length;
    }
    // A zero-length value still answers with a pointer of its own.
    static const uint8_t kEmpty = 0;
    return m_bytes.empty() ? &kEmpty : m_bytes.data();
}

void CRegistryEx::FreeBinary() {
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<uint8_t>().swap(m_bytes);
}

uint32_t CRegistryEx::GetDword(uint32_t defaultValue) {
    if (m_key == nullptr) {
        Throw(StringFormatA("Err:hKey is null,%s,%s", ToAString(m_valueName),
                            "CRegistryEx::GetDword"));
    }
    uint32_t type = 0;
    uint32_t size = 0;
    const LONG code = m_store->QueryValue(m_key, m_valueName, &type, nullptr, &size);
    if (code == ERROR_FILE_NOT_FOUND) {
        return defaultValue;
    }
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, m_valueName, "CRegistryEx::GetDword");
    }
    // Read by type: a one-digit text is 4 bytes long too, and its bytes are
    // not its number.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // The text is read again through GetSz; a REG_SZ of 30 days gives 30, and an empty text
        // gives the default.
        const std::wstring text = GetSz(L"");
        return text.empty() ? defaultValue : LeadingNumber(text);
    }
    if (type != REG_DWORD) {
        Throw(StringFormatA("Err:type not match(%d),%s,%s", type, ToAString(m_valueName),
                            "CRegistryEx::GetDword"));
    }
    uint8_t bytes[4] = {};
    uint32_t length = sizeof bytes;
    const LONG read = m_store->QueryValue(m_key, m_valueName, &type, bytes, &length);
    if (read != ERROR_SUCCESS) {
        ThrowCode(read, m_valueName, "CRegistryEx::GetDword");
    }
    // A REG_DWORD whose stored length is not 4 throws with the length in the text.
    if (length != 4) {
        Throw(StringFormatA("Err:%d != %d,%s,%s", length, 4, ToAString(m_valueName),
                            "CRegistryEx::GetDword"));
    }
    // Little-endian: bytes 01 02 00 00 give 0x0201, that is 513.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int CRegistryEx::SetRegData(const void* data, uint32_t size, uint32_t type) {
    const LONG code =
        m_store->SetValue(m_key, m_valueName, type, static_cast<const uint8_t*>(data), size);
    if (code != ERROR_SUCCESS) {
        ThrowCode(code, m_valueName, "CRegistryEx::SetRegData");
    }
    // Failures throw, so every setter returns 0.
    return 0;
}

int CRegistryEx::SetString(const std::wstring& text, uint32_t type) {
    // An empty text is stored as zero bytes with no terminator; otherwise UTF-16LE plus a two-byte
    // terminator, so ab becomes 61 00 62 00 00 00, size 6.
    if (text.empty()) {
        return SetRegData(nullptr, 0, type);
    }
    const std::u16string units = platform::WideToUtf16(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return SetRegData(bytes.data(), static_cast<uint32_t>(bytes.size()), type);
}

int CRegistryEx::SetBinary(const void* data, uint32_t size) {
    return SetRegData(data, size, REG_BINARY);
}

int CRegistryEx::SetDword(uint32_t value) {
    // The byte order GetDword reads back, so SetDword(513) stores 01 02 00 00.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return SetRegData(bytes, 4, REG_DWORD);
}

bool CRegistryEx::DeleteValue() {
    // Refused without a key or with an empty value name; a value that is already gone counts as
    // deleted.
    if (m_key == nullptr || m_valueName.empty()) {
        return false;
    }
    const LONG code = m_store->DeleteValue(m_key, m_valueName);
    return code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND;
}

LONG CRegistryEx::DelSubHKey(const std::wstring& subKey) {
    // Without recursion the store's DeleteEmptyKey is asked, with it DeleteKeyTree; the member
    // forms use this object's store and open key.
    return DeleteSub(m_store, m_key, subKey, false, "CRegistryEx::DelSubHKey");
}

LONG CRegistryEx::DelSubHKeyRecurse(const std::wstring& subKey) {
    return DeleteSub(m_store, m_key, subKey, true, "CRegistryEx::DelSubHKeyRecurse");
}

LONG CRegistryEx::DelSubHKey(HKEY parent, const std::wstring& subKey) {
    // The forms taking a parent always use CRegistryStore::Default(), whatever store an object
    // holds.
    return DeleteSub(CRegistryStore::Default(), parent, subKey, false, "CRegistryEx::DelSubHKey");
}

LONG CRegistryEx::DelSubHKeyRecurse(HKEY parent, const std::wstring& subKey) {
    return DeleteSub(CRegistryStore::Default(), parent, subKey, true,
                     "CRegistryEx::DelSubHKeyRecurse");
}

}  // namespace ShareCode
