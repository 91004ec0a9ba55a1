#pragma once

// The registry as a small key store of files in the program's data folder:
// one file per root key ("HKEY_CURRENT_USER.json" ...), holding the key
// paths, value names, types and bytes as the Windows registry would. Key
// paths and value names compare without regard to case. Every change is
// written to a temporary file that then replaces the old one, so a crash
// leaves the old or the new store, never a mix; a store file that cannot be
// read is left alone and reported (ERROR_BADDB) rather than overwritten.
// There are no 32- and 64-bit views.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ShareCode {

struct HKEY__;
using HKEY = HKEY__*;
using LONG = int32_t;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(uintptr_t{0x80000005});

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class CRegistryStore {
public:
    // Replaces a file's content atomically; false on failure.
    using Writer = std::function<bool(const std::string& path, std::string_view bytes)>;

    // The store in `folder` (created when a change needs it). Without a
    // writer, files are replaced with ReplaceFileAtomically.
    explicit CRegistryStore(std::string folder, Writer writer = {});
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // The store CRegistryEx uses: "registry/" in the program's data folder,
    // unless another was set.
    static std::shared_ptr<CRegistryStore> Default();
    static void SetDefault(std::shared_ptr<CRegistryStore> store);

    const std::string& Folder() const { return m_folder; }

    // Key handles of one store are not known to another. A key deleted while
    // open answers ERROR_KEY_DELETED.

    // Opens an existing key (never creates one). Asking for any write access
    // of a store that cannot be written gives ERROR_ACCESS_DENIED.
    LONG OpenKey(HKEY parent, const std::wstring& subKey, uint32_t access, HKEY* key);
    // Opens the key, creating it and its missing parents.
    LONG CreateKey(HKEY parent, const std::wstring& subKey, HKEY* key);
    LONG CloseKey(HKEY key);
    // Without `data`, only the type and size. With a buffer smaller than the
    // value, ERROR_MORE_DATA and the needed size. `size` is in bytes.
    LONG QueryValue(HKEY key, const std::wstring& name, uint32_t* type, uint8_t* data,
                    uint32_t* size);
    LONG SetValue(HKEY key, const std::wstring& name, uint32_t type, const uint8_t* data,
                  uint32_t size);
    LONG DeleteValue(HKEY key, const std::wstring& name);
    // The sub key with everything below it; ERROR_FILE_NOT_FOUND when missing.
    LONG DeleteKeyTree(HKEY parent, const std::wstring& subKey);
    // The sub key only when it has no sub keys and no values
    // (ERROR_KEY_HAS_CHILDREN otherwise); ERROR_FILE_NOT_FOUND when missing.
    LONG DeleteEmptyKey(HKEY parent, const std::wstring& subKey);

private:
    struct OpenKeyEntry {
        std::string root;  // file name of the root, "HKEY_CURRENT_USER"
        std::wstring path;
        bool writable = false;
    };
    struct Target;
    struct Tree;

    bool Resolve(HKEY key, OpenKeyEntry& entry) const;
    bool ResolveChild(HKEY parent, const std::wstring& subKey, OpenKeyEntry& entry) const;
    // ResolveChild for a key to delete below `parent`: ERROR_SUCCESS or the
    // error the delete answers. The caller holds the lock.
    LONG ResolveChildToDelete(HKEY parent, const std::wstring& subKey, OpenKeyEntry& entry) const;
    LONG Load(const std::string& root, Tree& tree) const;
    LONG Save(const std::string& root, const Tree& tree);
    // Under the root's file lock: loads the tree, applies `change` and saves
    // the tree when the change answers ERROR_SUCCESS; else gives its answer.
    LONG Change(const std::string& root, const std::function<LONG(Tree&)>& change);
    bool CanWrite(const std::string& root) const;
    HKEY Register(OpenKeyEntry entry);

    const std::string m_folder;
    Writer m_writer;
    mutable std::mutex m_mutex;  // one change at a time in this process
    std::unordered_map<uintptr_t, OpenKeyEntry> m_keys;
};

}  // namespace ShareCode
