#include "app/intake/folder_walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <tuple>
#include <utility>

#include "app/intake/intake_texts.h"
#include "app/intake/kernel_file_systems.h"
#include "app/intake/name_order.h"
#include "app/output/pending_output.h"
#include "platform/utf.h"

namespace fs = std::filesystem;

std::wstring RefusedFolder::Reason() const {
    return WalkRefusalReason(error);
}

bool FolderWalk::FolderId::operator<(const FolderId& other) const {
    return std::tie(device, inode) < std::tie(other.device, other.inode);
}

FolderWalk::FolderWalk(const OutputWalkRule& rule, GoOn goOn, std::stop_token stop)
    : m_rule(rule),
      m_goOn(std::move(goOn)),
      m_stop(std::move(stop)),
      m_order(std::make_unique<NameOrder>()) {}

FolderWalk::~FolderWalk() = default;

namespace {

// Whether the links from `path` on pass through a kernel pseudo file system
// (a link to /proc/1/root leads to a real folder, but by way of proc).
bool LinkThroughKernel(const std::string& path) {
    constexpr int kMaxHops = 40;  // the system's own limit
    std::string at = path;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        std::error_code error;
        const fs::path target = fs::read_symlink(at, error);
        if (error) return false;
        const fs::path next = target.is_absolute() ? target : fs::path(at).parent_path() / target;
        const std::string holder = next.parent_path().string();
        if (!holder.empty() && OnKernelFileSystem(holder.c_str())) return true;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
        at = next.string();
    }
    return false;
}

}  // namespace

FolderWalk::Kind FolderWalk::KindOf(const std::string& path, FolderId& id, int& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = errno;
        return Kind::Other;
    }
    if (S_ISLNK(info.st_mode)) {
        if (LinkThroughKernel(path)) return Kind::Kernel;
        if (::stat(path.c_str(), &info) != 0) {
            error = errno;
            return Kind::Other;
        }
    }
    // Proc's links lead all over the system; none of it is the user's.
    if (OnKernelDevice(path, info.st_dev)) return Kind::Kernel;
    if (S_ISDIR(info.st_mode)) {
        id = {info.st_dev, info.st_ino};
        return Kind::Folder;
    }
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

bool FolderWalk::OnKernelDevice(const std::string& path, dev_t device) {
    const auto known = m_kernelDevices.find(device);
    if (known != m_kernelDevices.end()) return known->second;
    const bool kernel = OnKernelFileSystem(path.c_str());
    m_kernelDevices.emplace(device, kernel);
    return kernel;
}

void FolderWalk::Found(const std::string& path) {
    m_files.push_back(platform::Utf8ToWide(path));
    if (++m_found <= kWalkQuestionFiles || m_asked || !m_goOn) return;
    m_asked = true;
    m_stopped = !m_goOn(m_found);
}

bool FolderWalk::Ended() {
    if (!m_stopped && m_stop.stop_requested()) m_stopped = true;
    return m_stopped;
}

void FolderWalk::Walk(const std::string& folder, const FolderId& id) {
    if (!m_seen.insert(id).second) return;
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // A folder of a million names takes long to list.
        if (Ended()) return;
        names.push_back(it->path().filename().string());
    }
    int refusal = error.value();
    m_order->Sort(names);
    for (const std::string& name : names) {
        if (Ended()) return;
        const std::string entry = (fs::path(folder) / name).string();
        FolderId entryId{};
        int entryError = 0;
        switch (KindOf(entry, entryId, entryError)) {
            case Kind::Folder:
                // The program's own outputs would be compressed again on every run.
                if (!m_rule.SkipsFolder(entry)) Walk(entry, entryId);
                break;
            case Kind::File:
                // A work file is a job's output still being written.
                if (!IsWorkFileName(name) && !m_rule.SkipsFile(entry)) Found(entry);
                break;
            case Kind::Kernel:
                break;
            case Kind::Other:
                // A folder that may be listed but not searched hides every entry.
                if (entryError == EACCES && refusal == 0) refusal = EACCES;
                // Deeper than the system's longest path: whatever is there
                // cannot be reached by its path, and the user is to know.
                if (entryError == ENAMETOOLONG) {
                    m_refused.push_back({platform::Utf8ToWide(entry), ENAMETOOLONG});
                }
                break;
        }
    }
    if (refusal != 0) m_refused.push_back({platform::Utf8ToWide(folder), refusal});
}

void FolderWalk::Add(const std::wstring& path) {
    if (path.empty() || Ended()) return;
    std::wstring trimmed = path;
    if (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
    const std::string target = platform::WideToUtf8(trimmed);
    FolderId id{};
    int error = 0;
    switch (KindOf(target, id, error)) {
        case Kind::Folder:
            break;
        case Kind::Kernel:
            return;
        case Kind::File:
        case Kind::Other:
            m_files.push_back(path);
            return;
    }
    m_seen.clear();
    Walk(target, id);
}

void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files) {
    FolderWalk walk(rule);
    walk.Add(path);
    files.insert(files.end(), walk.Files().begin(), walk.Files().end());
}
