/*
 * Keeps registry keys as one JSON file per root key in the store folder, loading that file fresh
 * for every call so changes from other processes are seen. Open handles are numbers mapped in
 * m_keys to a root file name, a key path (empty for the root itself) and a writable flag. Each
 * change goes through Change or CreateKey, which take an exclusive flock on the root's ".lock"
 * file, reload, edit the Tree and save it through the writer, while m_mutex keeps the calls of
 * this process apart. Paths and value names are indexed by their lowercased form but keep the
 * spelling they were stored with.
 */
#include "base/system/registry_store.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cwctype>
#include <map>
#include <vector>

#include "base/files/atomic_file.h"
#include "base/system/system_folders.h"
#include "platform/safe_json.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

// An OpenKey access mask with any of these bits makes the handle writable; KEY_READ shares none of
// them and opens read-only, while KEY_WRITE and KEY_ALL_ACCESS both ask for writing.
constexpr uint32_t kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000;  // DELETE
// Load rejects as ERROR_BADDB any file whose "format" is not this number, and Save writes it.
constexpr int kFormat = 1;
// Far above any real store; a larger file is damaged, not read.
constexpr size_t kMaxStoreBytes = 16 * 1024 * 1024;

// Handles are unique across stores, so one store never takes another's.
std::atomic<uintptr_t> g_nextKey{0x100};

// The process-wide store Default hands out, with its own mutex so Default and SetDefault can race
// safely.
struct DefaultStore {
    std::mutex mutex;
    std::shared_ptr<CRegistryStore> store;
};

// A function-local static, so it is constructed on the first call rather than during static
// initialisation.
DefaultStore& Defaults() {
    static DefaultStore defaults;
    return defaults;
}

// Gives the file name stem for the header's predefined root handles and null for any other handle,
// which Resolve then looks up among the registered ones.
const char* RootName(HKEY key) {
    const auto value = reinterpret_cast<uintptr_t>(key);
    switch (value) {
        case 0x80000000:
            return "HKEY_CLASSES_ROOT";
        case 0x80000001:
            return "HKEY_CURRENT_USER";
        case 0x80000002:
            return "HKEY_LOCAL_MACHINE";
        case 0x80000003:
            return "HKEY_USERS";
        case 0x80000005:
            return "HKEY_CURRENT_CONFIG";
        default:
            return nullptr;
    }
}

// Lowercases each character with towlower; the result is the map key, so "Software" and "SOFTWARE"
// find the same entry.
std::wstring Fold(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return out;
}

// "a\\b\\" and "\\a\\\\b" both name "a\\b".
std::wstring CleanPath(const std::wstring& path) {
    // Splits on backslashes, drops empty pieces and joins the rest with single backslashes; the
    // loop runs until start passes the end so the last piece is kept. For "\\a\\\\b" the pieces
    // are "", "a", "" and "b", giving "a\\b"; an empty path gives "".
    std::wstring out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find(L'\\', start);
        const size_t stop = end == std::wstring::npos ? path.size() : end;
        if (stop > start) {
            if (!out.empty()) {
                out += L'\\';
            }
            out.append(path, start, stop - start);
        }
        start = stop + 1;
    }
    return out;
}

// An empty parent is the root, so the child stands alone; an empty child names the parent itself.
std::wstring JoinPath(const std::wstring& parent, const std::wstring& child) {
    if (parent.empty()) {
        return child;
    }
    return child.empty() ? parent : parent + L'\\' + child;
}

// True only for strict descendants: with folder "a\\b", "a\\b\\c" is below but "a\\bc" and "a\\b"
// are not; the backslash check keeps sibling names with a common prefix apart.
bool IsBelow(const std::wstring& folded, const std::wstring& folder) {
    return folded.size() > folder.size() && folded.compare(0, folder.size(), folder) == 0 &&
           folded[folder.size()] == L'\\';
}

// Two lowercase hex digits per byte, high half first, so the byte 0x3A becomes "3a".
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 15]);
    }
    return out;
}

// The inverse of ToHex, accepting either case; an odd length or a non-hex character returns false,
// which Load reports as ERROR_BADDB.
bool FromHex(const std::string& text, std::string& bytes) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Serialises the changes of all processes to one root's file.
class StoreLock {
public:
    // Opens or creates the lock file with mode 0600 without following a symbolic link, then blocks
    // for an exclusive lock, retrying when a signal interrupts the wait. When the file cannot be
    // opened the object holds nothing and no lock is taken.
    explicit StoreLock(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (m_fd.Valid()) {
            while (::flock(m_fd.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    platform::UniqueFd m_fd;  // closing lets the lock go
};

}  // namespace

// An in-memory copy of one root's file; keys and values are indexed by folded text while path and
// name keep the stored spelling.
struct CRegistryStore::Tree {
    struct Value {
        std::wstring name;
        uint32_t type = REG_NONE;
        std::string bytes;
    };
    struct Key {
        std::wstring path;
        std::map<std::wstring, Value> values;  // by folded name
    };
    std::map<std::wstring, Key> keys;  // by folded path; the root key is implied

    // Null for a missing key and for the root, since CreateKey adds no entry for an empty path.
    Key* Find(const std::wstring& path) {
        const auto it = keys.find(Fold(path));
        return it == keys.end() ? nullptr : &it->second;
    }
    // The root, with an empty path, counts as existing without any entry.
    bool Exists(const std::wstring& path) { return path.empty() || Find(path) != nullptr; }
};

// The default writer replaces the whole file through ReplaceFileAtomically.
CRegistryStore::CRegistryStore(std::string folder, Writer writer)
    : m_folder(std::move(folder)), m_writer(std::move(writer)) {
    if (!m_writer) {
        m_writer = [](const std::string& path, std::string_view bytes) {
            return ReplaceFileAtomically(path, bytes);
        };
    }
}

// Builds the store lazily under the mutex. With no program data folder the folder is empty, so
// Load returns an empty tree and every write is refused as ERROR_ACCESS_DENIED.
std::shared_ptr<CRegistryStore> CRegistryStore::Default() {
    DefaultStore& defaults = Defaults();
    std::lock_guard lock(defaults.mutex);
    if (!defaults.store) {
        const std::wstring data = GetProgramDataDir();
        defaults.store = std::make_shared<CRegistryStore>(
            data.empty() ? std::string() : platform::WideToUtf8(data) + "registry");
    }
    return defaults.store;
}

// Later Default calls get the new store; holders of the old shared pointer keep using it. Passing
// null makes the next Default build a fresh one.
void CRegistryStore::SetDefault(std::shared_ptr<CRegistryStore> store) {
    DefaultStore& defaults = Defaults();
    std::lock_guard lock(defaults.mutex);
    defaults.store = std::move(store);
}

// A predefined root resolves to an empty path, writable when CanWrite allows it at this moment;
// any other handle must be one this store registered.
bool CRegistryStore::Resolve(HKEY key, OpenKeyEntry& entry) const {
    if (const char* root = RootName(key)) {
        entry = OpenKeyEntry{root, L"", CanWrite(root)};
        return true;
    }
    const auto it = m_keys.find(reinterpret_cast<uintptr_t>(key));
    if (it == m_keys.end()) {
        return false;
    }
    entry = it->second;
    return true;
}

// Appends the cleaned sub key: a handle at "Software\\App" with "\\Cfg\\" gives
// "Software\\App\\Cfg". Existence is not checked here.
bool CRegistryStore::ResolveChild(HKEY parent, const std::wstring& subKey,
                                  OpenKeyEntry& entry) const {
    if (!Resolve(parent, entry)) {
        return false;
    }
    entry.path = JoinPath(entry.path, CleanPath(subKey));
    return true;
}

// Decides with access(): an existing file needs the file and its folder writable; a missing file
// needs the folder writable, or, when the folder is missing too, its parent. For "/data/registry"
// the parent is "/data", for "registry" it is "." and for "/registry" it is "/".
bool CRegistryStore::CanWrite(const std::string& root) const {
    if (m_folder.empty()) {
        return false;
    }
    const std::string file = m_folder + "/" + root + ".json";
    if (::access(file.c_str(), F_OK) == 0) {
        return ::access(file.c_str(), W_OK) == 0 && ::access(m_folder.c_str(), W_OK) == 0;
    }
    // The folder is made on the first change; its parent must allow that.
    if (::access(m_folder.c_str(), F_OK) == 0) {
        return ::access(m_folder.c_str(), W_OK) == 0;
    }
    std::string parent = ".";
    if (const size_t slash = m_folder.find_last_of('/'); slash != std::string::npos) {
        parent = slash == 0 ? "/" : m_folder.substr(0, slash);
    }
    return ::access(parent.c_str(), W_OK) == 0;
}

// No readable file means an empty tree, unless the read failed with EFBIG (ERROR_BADDB) or the
// file exists but could not be read (ERROR_ACCESS_DENIED). Any structural mismatch stops at once
// with ERROR_BADDB and leaves the tree partly filled, so callers return without using it. Two
// paths or value names that differ only in case collapse, the later one winning.
LONG CRegistryStore::Load(const std::string& root, Tree& tree) const {
    tree.keys.clear();
    if (m_folder.empty()) {
        return ERROR_SUCCESS;  // nothing was ever stored
    }
    std::string text;
    const std::string file = m_folder + "/" + root + ".json";
    if (!ReadWholeFile(file, text, kMaxStoreBytes)) {
        if (errno == EFBIG) {
            return ERROR_BADDB;
        }
        return ::access(file.c_str(), F_OK) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }
    Json::Value document;
    if (!platform::ParseJsonSafely(text, document, nullptr,
                                   {platform::kJsonMaxDepth, kMaxStoreBytes}) ||
        !document.isObject() || !document["format"].isInt() ||
        document["format"].asInt() != kFormat || !document["keys"].isArray()) {
        return ERROR_BADDB;
    }
    for (const Json::Value& key : document["keys"]) {
        if (!key.isObject() || !key["path"].isString() || !key["values"].isArray()) {
            return ERROR_BADDB;
        }
        Tree::Key node;
        node.path = platform::Utf8ToWide(key["path"].asString());
        for (const Json::Value& value : key["values"]) {
            Tree::Value item;
            if (!value.isObject() || !value["name"].isString() || !value["type"].isUInt() ||
                !value["data"].isString() || !FromHex(value["data"].asString(), item.bytes)) {
                return ERROR_BADDB;
            }
            item.name = platform::Utf8ToWide(value["name"].asString());
            item.type = value["type"].asUInt();
            node.values[Fold(item.name)] = std::move(item);
        }
        tree.keys[Fold(node.path)] = std::move(node);
    }
    return ERROR_SUCCESS;
}

// Writes keys in folded-path order with their values in folded-name order and data as hex; a false
// answer from the writer becomes ERROR_WRITE_FAULT. The folder must already exist, which the
// changing callers ensure with mkdir.
LONG CRegistryStore::Save(const std::string& root, const Tree& tree) {
    Json::Value document(Json::objectValue);
    document["format"] = kFormat;
    Json::Value keys(Json::arrayValue);
    for (const auto& [folded, key] : tree.keys) {
        Json::Value node(Json::objectValue);
        node["path"] = platform::WideToUtf8(key.path);
        Json::Value values(Json::arrayValue);
        for (const auto& [name, value] : key.values) {
            Json::Value item(Json::objectValue);
            item["name"] = platform::WideToUtf8(value.name);
            item["type"] = value.type;
            item["data"] = ToHex(value.bytes);
            values.append(item);
        }
        node["values"] = values;
        keys.append(node);
    }
    document["keys"] = keys;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, document) + "\n";
    return m_writer(m_folder + "/" + root + ".json", text) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// The counter is atomic and shared by all stores, so each handle number is handed out once per
// process; callers hold m_mutex while m_keys changes.
HKEY CRegistryStore::Register(OpenKeyEntry entry) {
    const uintptr_t id = g_nextKey.fetch_add(4);
    m_keys.emplace(id, std::move(entry));
    return reinterpret_cast<HKEY>(id);
}

// The file lock is taken before loading so a change made by another process since any earlier read
// is not overwritten. When loading or the change fails nothing is written; the lock goes when
// fileLock is destroyed after Save.
LONG CRegistryStore::Change(const std::string& root, const std::function<LONG(Tree&)>& change) {
    StoreLock fileLock(m_folder + "/" + root + ".lock");
    Tree tree;
    if (const LONG loaded = Load(root, tree); loaded != ERROR_SUCCESS) {
        return loaded;
    }
    if (const LONG changed = change(tree); changed != ERROR_SUCCESS) {
        return changed;
    }
    return Save(root, tree);
}

// Checks existence in a freshly loaded tree and adopts the stored spelling of the path.
// Writability comes from the requested access mask alone, replacing what Resolve set, and a write
// request fails when the root's file cannot be written.
LONG CRegistryStore::OpenKey(HKEY parent, const std::wstring& subKey, uint32_t access, HKEY* key) {
    if (key == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (!ResolveChild(parent, subKey, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    Tree tree;
    if (const LONG loaded = Load(entry.root, tree); loaded != ERROR_SUCCESS) {
        return loaded;
    }
    if (!tree.Exists(entry.path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (const Tree::Key* found = tree.Find(entry.path)) {
        entry.path = found->path;
    }
    entry.writable = (access & kWriteAccess) != 0;
    if (entry.writable && !CanWrite(entry.root)) {
        return ERROR_ACCESS_DENIED;
    }
    *key = Register(std::move(entry));
    return ERROR_SUCCESS;
}

// Walks each prefix of the path, so "A\\B\\C" checks "A", "A\\B" and "A\\B\\C", and adds the
// missing ones with the caller's spelling; the file is saved only when something was added. This
// does not use Change because the handle must take the stored spelling of the full path
// afterwards.
LONG CRegistryStore::CreateKey(HKEY parent, const std::wstring& subKey, HKEY* key) {
    if (key == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (!ResolveChild(parent, subKey, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    if (m_folder.empty() || !CanWrite(entry.root)) {
        return ERROR_ACCESS_DENIED;
    }
    ::mkdir(m_folder.c_str(), 0700);
    StoreLock fileLock(m_folder + "/" + entry.root + ".lock");
    Tree tree;
    if (const LONG loaded = Load(entry.root, tree); loaded != ERROR_SUCCESS) {
        return loaded;
    }
    bool changed = false;
    std::wstring prefix;
    const std::wstring& path = entry.path;
    for (size_t start = 0; start < path.size();) {
        const size_t end = path.find(L'\\', start);
        const size_t stop = end == std::wstring::npos ? path.size() : end;
        prefix = path.substr(0, stop);
        if (!tree.Exists(prefix)) {
            tree.keys[Fold(prefix)].path = prefix;
            changed = true;
        }
        start = stop + 1;
    }
    if (changed) {
        if (const LONG saved = Save(entry.root, tree); saved != ERROR_SUCCESS) {
            return saved;
        }
    }
    entry.path = path.empty() ? path : tree.Find(path)->path;
    entry.writable = true;
    *key = Register(std::move(entry));
    return ERROR_SUCCESS;
}

// Roots are never registered, so closing one succeeds; an unknown or already closed handle gives
// ERROR_INVALID_HANDLE.
LONG CRegistryStore::CloseKey(HKEY key) {
    std::lock_guard lock(m_mutex);
    if (RootName(key) != nullptr) {
        return ERROR_SUCCESS;
    }
    return m_keys.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                               : ERROR_INVALID_HANDLE;
}

// A handle whose key another call deleted answers ERROR_KEY_DELETED. For a 6-byte value and *size
// 4 the answer is ERROR_MORE_DATA with *size set to 6, so a second call with 6 bytes succeeds.
LONG CRegistryStore::QueryValue(HKEY key, const std::wstring& name, uint32_t* type, uint8_t* data,
                                uint32_t* size) {
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (!Resolve(key, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    Tree tree;
    if (const LONG loaded = Load(entry.root, tree); loaded != ERROR_SUCCESS) {
        return loaded;
    }
    if (!tree.Exists(entry.path)) {
        return ERROR_KEY_DELETED;
    }
    const Tree::Key* node = tree.Find(entry.path);
    if (node == nullptr) {
        return ERROR_FILE_NOT_FOUND;  // the root key holds no values of its own here
    }
    const auto it = node->values.find(Fold(name));
    if (it == node->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Tree::Value& value = it->second;
    if (type != nullptr) {
        *type = value.type;
    }
    const auto needed = static_cast<uint32_t>(value.bytes.size());
    if (data == nullptr) {
        if (size != nullptr) {
            *size = needed;
        }
        return ERROR_SUCCESS;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::copy(value.bytes.begin(), value.bytes.end(), data);
    *size = needed;
    return ERROR_SUCCESS;
}

// The writable flag is the handle's; for a root it reflects CanWrite when resolved. Setting an
// existing value replaces its type and bytes and takes the caller's spelling of its name.
LONG CRegistryStore::SetValue(HKEY key, const std::wstring& name, uint32_t type,
                              const uint8_t* data, uint32_t size) {
    if (data == nullptr && size != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (!Resolve(key, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!entry.writable || m_folder.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    ::mkdir(m_folder.c_str(), 0700);
    return Change(entry.root, [&](Tree& tree) -> LONG {
        if (!tree.Exists(entry.path)) {
            return ERROR_KEY_DELETED;
        }
        Tree::Key& node = tree.keys[Fold(entry.path)];
        node.path = entry.path;
        Tree::Value& value = node.values[Fold(name)];
        value.name = name;
        value.type = type;
        value.bytes.assign(reinterpret_cast<const char*>(data), size);
        return ERROR_SUCCESS;
    });
}

// A missing value gives ERROR_FILE_NOT_FOUND and, through Change, leaves the file unwritten.
LONG CRegistryStore::DeleteValue(HKEY key, const std::wstring& name) {
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (!Resolve(key, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!entry.writable || m_folder.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return Change(entry.root, [&](Tree& tree) -> LONG {
        if (!tree.Exists(entry.path)) {
            return ERROR_KEY_DELETED;
        }
        Tree::Key* node = tree.Find(entry.path);
        if (node == nullptr || node->values.erase(Fold(name)) == 0) {
            return ERROR_FILE_NOT_FOUND;
        }
        return ERROR_SUCCESS;
    });
}

// The writable check uses the parent handle's flag, and an empty or all-backslash sub key is
// refused.
LONG CRegistryStore::ResolveChildToDelete(HKEY parent, const std::wstring& subKey,
                                          OpenKeyEntry& entry) const {
    if (!ResolveChild(parent, subKey, entry)) {
        return ERROR_INVALID_HANDLE;
    }
    // The key itself is never deleted through its own handle.
    if (CleanPath(subKey).empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!entry.writable || m_folder.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// Removes the key and then every key below it by folded prefix, so deleting "A" removes "a" and
// "a\\b" but not "ab". Other open handles to those keys stay registered and answer
// ERROR_KEY_DELETED.
LONG CRegistryStore::DeleteKeyTree(HKEY parent, const std::wstring& subKey) {
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (const LONG refused = ResolveChildToDelete(parent, subKey, entry);
        refused != ERROR_SUCCESS) {
        return refused;
    }
    return Change(entry.root, [&](Tree& tree) -> LONG {
        const std::wstring folded = Fold(entry.path);
        if (tree.keys.erase(folded) == 0) {
            return ERROR_FILE_NOT_FOUND;
        }
        std::erase_if(tree.keys,
                      [&folded](const auto& item) { return IsBelow(item.first, folded); });
        return ERROR_SUCCESS;
    });
}

// Refuses a key that has values or any key below it, found by scanning every path in the tree.
LONG CRegistryStore::DeleteEmptyKey(HKEY parent, const std::wstring& subKey) {
    std::lock_guard lock(m_mutex);
    OpenKeyEntry entry;
    if (const LONG refused = ResolveChildToDelete(parent, subKey, entry);
        refused != ERROR_SUCCESS) {
        return refused;
    }
    return Change(entry.root, [&](Tree& tree) -> LONG {
        const std::wstring folded = Fold(entry.path);
        const auto it = tree.keys.find(folded);
        if (it == tree.keys.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (!it->second.values.empty()) {
            return ERROR_KEY_HAS_CHILDREN;
        }
        for (const auto& item : tree.keys) {
            if (IsBelow(item.first, folded)) {
                return ERROR_KEY_HAS_CHILDREN;
            }
        }
        tree.keys.erase(it);
        return ERROR_SUCCESS;
    });
}

}  // namespace ShareCode
