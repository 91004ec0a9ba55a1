/*
 * Serves resources from an index file read out of a file set: embedded files or a folder on disk.
 * LoadIndex reads the index through the subclass's ReadFile and maps each type and name to a
 * relative path. Later look-ups reuse that same ReadFile for the file bytes. Init must succeed
 * before look-ups find anything, and CreateResProvider picks the subclass by kind.
 */
#include "kit/res/res_provider.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "kit/core/attr_parsers.h"
#include "kit/res/xml.h"
#include "platform/utf.h"

namespace kit {

namespace {

// Type and name of an index entry, compared without regard to case.
struct ResKey {
    std::wstring type;
    std::wstring name;
};
// Orders keys by type, then by name; two keys equal under NameLess in both parts are one map
// entry.
struct ResKeyLess {
    bool operator()(const ResKey& a, const ResKey& b) const {
        attr::NameLess less;
        if (less(a.type, b.type)) return true;
        if (less(b.type, a.type)) return false;
        return less(a.name, b.name);
    }
};

// A relative path that stays inside its root.
bool IsSafeRelativePath(std::string_view path) {
    // Splits the path at every '/'; an empty part (from "//", a leading or trailing '/'), "." or
    // ".." rejects it, so "img/../x.png" fails at "..".
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // The test is <= so the last part is checked; after it, end is size and start becomes size+1,
    // which ends the loop.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    // A backslash or NUL byte anywhere in the path also rejects it.
    return path.find('\\') == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

// A provider over some file set with an index.
class IndexedProvider : public TObjRefImpl<IResProvider> {
public:
    BOOL HasResource(LPCWSTR type, LPCWSTR name) const override {
        // A null type or name gives false before any key is built.
        return type && name && m_index.count(ResKey{type, name}) != 0;
    }

    BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<std::uint8_t>& out) const override {
        if (!type || !name) return FALSE;
        const auto found = m_index.find(ResKey{type, name});
        // An indexed entry whose file cannot be read also gives false.
        return found != m_index.end() && ReadFile(found->second, out);
    }

    std::vector<std::wstring> GetResourceNames() const override { return m_order; }

protected:
    // Reads a file of the set by its relative path; used both for the index and for each resource.
    virtual bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) const = 0;

    // Both containers are cleared first, so a failed reload leaves an empty index rather than the
    // old one.
    bool LoadIndex() {
        m_index.clear();
        m_order.clear();
        std::vector<std::uint8_t> bytes;
        if (!ReadFile(std::string(kResIndexName), bytes)) return false;
        SXmlDoc doc;
        if (!doc.LoadBuffer(bytes.data(), bytes.size())) return false;
        const SXmlNode root = doc.RootElement();
        if (!root) return false;
        // Each element child of the root names a type; only its "file" children are read.
        for (SXmlNode type = root.FirstChild(); type; type = type.NextSibling()) {
            for (SXmlNode file = type.Child(L"file"); file; file = file.NextSibling(L"file")) {
                const std::wstring name = file.AttributeValue(L"name");
                const std::string path = platform::WideToUtf8(file.AttributeValue(L"path"));
                // Entries without a name, or whose path fails IsSafeRelativePath, are skipped
                // without failing the load.
                if (name.empty() || !IsSafeRelativePath(path)) continue;
                const auto [it, added] = m_index.emplace(ResKey{type.Name(), name}, path);
                // Only the first entry for a key is listed, so the names match what look-ups find,
                // e.g. "LAYOUT:XML_MAINWND".
                if (added) m_order.push_back(type.Name() + L":" + name);
            }
        }
        return true;
    }

private:
    // Key to the relative path inside the file set.
    std::map<ResKey, std::string, ResKeyLess> m_index;
    // Keys as "TYPE:name", in the order the index lists them.
    std::vector<std::wstring> m_order;
};

class ExecutableProvider : public IndexedProvider {
public:
    BOOL Init(WPARAM wParam, LPARAM) override {
        // wParam carries the embedded file set; a null set fails before the index is read.
        m_files = reinterpret_cast<HINSTANCE>(wParam);
        return m_files && LoadIndex();
    }

private:
    bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) const override {
        const EmbeddedFile* file = m_files ? m_files->Find(path) : nullptr;
        if (!file) return false;
        // The bytes are copied, so out does not point into the embedded data.
        out.assign(file->data, file->data + file->size);
        return true;
    }

    HINSTANCE m_files = nullptr;
};

class FolderProvider : public IndexedProvider {
public:
    BOOL Init(WPARAM wParam, LPARAM) override {
        // wParam is a wide folder path; it is converted to UTF-8 for std::filesystem.
        const auto* folder = reinterpret_cast<const wchar_t*>(wParam);
        if (!folder) return FALSE;
        m_folder = std::filesystem::path(platform::WideToUtf8(folder));
        return LoadIndex();
    }

private:
    bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) const override {
        // Resource paths passed IsSafeRelativePath when the index was loaded, so joining them
        // keeps them under m_folder.
        std::ifstream in(m_folder / path, std::ios::binary);
        if (!in) return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An empty file counts as read; only a stream error fails.
        return !in.bad();
    }

    std::filesystem::path m_folder;
};

}  // namespace

SAutoRefPtr<IResProvider> CreateResProvider(BUILTIN_RESTYPE kind) {
    IResProvider* provider = nullptr;
    switch (kind) {
        case RES_PE:
            provider = new ExecutableProvider();
            break;
        case RES_FILE:
            provider = new FolderProvider();
            break;
    }
    // An unknown kind leaves provider null, so the result holds nothing; Adopt takes over the one
    // reference from new without adding another.
    return SAutoRefPtr<IResProvider>::Adopt(provider);
}

}  // namespace kit
