#include "app/intake/folder_walk.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

#include "app/output/output_walk_rule.h"
#include "app/output/pending_output.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

// The folder behind `path`, links followed; false when it cannot be read.
bool IdOf(const fs::path& path, FolderId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

void Walk(const fs::path& folder, const OutputWalkRule& rule, std::set<FolderId>& seen,
          std::vector<std::wstring>& files) {
    FolderId id;
    if (!IdOf(folder, id) || !seen.insert(id).second) return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        std::error_code kindError;
        if (fs::is_directory(entry, kindError)) {
            // The program's own outputs would be compressed again on every run.
            if (!rule.SkipsFolder(entry)) Walk(entry, rule, seen, files);
        } else if (IsWorkFileName(name)) {
            continue;  // a job's output still being written
        } else if (fs::exists(entry, kindError)) {
            files.push_back(platform::Utf8ToWide(entry.string()));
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
    std::error_code error;
    if (fs::is_directory(target, error)) {
        if (rule.SkipsStart(target)) return;
        std::set<FolderId> seen;
        Walk(target, rule, seen, files);
    } else if (fs::exists(target, error)) {
        files.push_back(path);
    }
}
