#include "app/intake/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "app/output/pending_output.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

enum class Kind { Folder, File, Other };

// What `path` leads to, links followed; a broken link is Other.
Kind KindOf(const fs::path& path, FolderId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Kind::Other;
    if (S_ISDIR(info.st_mode)) {
        id = {info.st_dev, info.st_ino};
        return Kind::Folder;
    }
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The order a file manager shows: letters without case, runs of digits by
// their value ("clip9" before "clip10"); names equal so far by their bytes,
// so the order is total.
bool NameBefore(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros do not count; then the longer run is the larger.
            size_t ia = i;
            size_t jb = j;
            while (ia < a.size() && a[ia] == '0') ++ia;
            while (jb < b.size() && b[jb] == '0') ++jb;
            size_t ea = ia;
            size_t eb = jb;
            while (ea < a.size() && IsDigit(a[ea])) ++ea;
            while (eb < b.size() && IsDigit(b[eb])) ++eb;
            if (ea - ia != eb - jb) return ea - ia < eb - jb;
            const int digits = a.compare(ia, ea - ia, b, jb, eb - jb);
            if (digits != 0) return digits < 0;
            i = ea;
            j = eb;
            continue;
        }
        const char x = Folded(a[i]);
        const char y = Folded(b[j]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}

std::vector<std::string> SortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

void Walk(const fs::path& folder, const FolderId& id, const OutputWalkRule& rule,
          std::set<FolderId>& seen, std::vector<std::wstring>& files) {
    if (!seen.insert(id).second) return;
    for (const std::string& name : SortedNames(folder)) {
        const fs::path entry = folder / name;
        FolderId entryId;
        switch (KindOf(entry, entryId)) {
            case Kind::Folder:
                // The program's own outputs would be compressed again on every run.
                if (!rule.SkipsFolder(entry)) Walk(entry, entryId, rule, seen, files);
                break;
            case Kind::File:
                // A work file is a job's output still being written.
                if (!IsWorkFileName(name) && !rule.SkipsFile(entry)) {
                    files.push_back(platform::Utf8ToWide(entry.string()));
                }
                break;
            case Kind::Other:
                break;
        }
    }
}

}  // namespace

void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files) {
    if (path.empty()) return;
    std::wstring trimmed = path;
    if (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
    const fs::path target(platform::WideToUtf8(trimmed));
    FolderId id;
    if (KindOf(target, id) != Kind::Folder) {
        files.push_back(path);
        return;
    }
    std::set<FolderId> seen;
    Walk(target, id, rule, seen, files);
}
