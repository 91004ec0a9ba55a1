#pragma once

// One open registry key and one value name of it, over the program's key
// store (registry_store.h). Failures throw std::runtime_error whose message
// is a narrow "Err:" text naming the code or problem, the value or key name
// and the operation ("CRegistryEx::GetSz", ...); a missing value gives the
// caller's default instead.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/system/registry_store.h"

namespace ShareCode {

class CRegistryEx {
public:
    // Opens the sub key when it is not empty (and throws when it cannot).
    CRegistryEx(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                bool use64View);
    virtual ~CRegistryEx();
    CRegistryEx(const CRegistryEx&) = delete;
    CRegistryEx& operator=(const CRegistryEx&) = delete;

    // Closes the open key and opens the sub key under the root, for reading
    // and writing, else for reading only. Never creates a key.
    CRegistryEx& Key(const std::wstring& subKey);
    void Close();
    void Attach(HKEY key);
    HKEY Detach();
    HKEY GetKey() const { return m_key; }
    void SetRootKey(HKEY root);
    void SetValueName(const std::wstring& name) { m_valueName = name; }
    void Set64View(bool use64View) { m_use64View = use64View; }
    bool Get64View() const { return m_use64View; }

    // A string value (the first string of a multi-string, an expandable one
    // unexpanded); the default when the value is missing.
    std::wstring GetSz(const std::wstring& defaultValue);
    // A binary value's bytes, owned by this object until the next GetBinary,
    // FreeBinary or the destructor; null when the value is missing.
    const uint8_t* GetBinary(uint32_t* size = nullptr);
    void FreeBinary();
    // A number value; a string value gives its leading decimal digits (0 when
    // it has none, the default when it is empty). Other types throw.
    uint32_t GetDword(uint32_t defaultValue);

    // Each returns 0 and throws on failure.
    int SetRegData(const void* data, uint32_t size, uint32_t type);
    // With its terminator; an empty text stores 0 bytes.
    int SetString(const std::wstring& text, uint32_t type = REG_SZ);
    int SetBinary(const void* data, uint32_t size);
    int SetDword(uint32_t value);

    // False without an open key or with an empty value name; true when the
    // value is gone (or was not there).
    bool DeleteValue();

    // 0 or ERROR_FILE_NOT_FOUND; other codes throw. DelSubHKey deletes only
    // an empty key, DelSubHKeyRecurse everything below too.
    LONG DelSubHKey(const std::wstring& subKey);
    LONG DelSubHKeyRecurse(const std::wstring& subKey);
    static LONG DelSubHKey(HKEY parent, const std::wstring& subKey);
    static LONG DelSubHKeyRecurse(HKEY parent, const std::wstring& subKey);

    // The view flag the Windows registry would add for the sub key; the
    // store has one view and ignores it.
    uint32_t AdjustAccess(uint32_t access, const std::wstring& subKey) const;

private:
    std::shared_ptr<CRegistryStore> m_store;
    HKEY m_key = nullptr;
    HKEY m_root = nullptr;
    std::wstring m_valueName;
    std::vector<uint8_t> m_bytes;
    bool m_use64View = false;
};

}  // namespace ShareCode
