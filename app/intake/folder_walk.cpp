#include "app/intake/folder_walk.h"

#include <limits.h>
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

namespace {

// The descriptors a walk holds at most, one per level down.
constexpr size_t kOpenFolders = 64;

}  // namespace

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
    m_resolvedBytes += path.size();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = errno;
        return Kind::Other;
    }
    if (S_ISLNK(info.st_mode)) {
        m_resolvedBytes += path.size();
        if (LinkThroughKernel(path)) return Kind::Kernel;
        if (::stat(path.c_str(), &info) != 0) {
            error = errno;
            return Kind::Other;
        }
    }
    // Proc's links lead all over the system; none of it is the user's.
    if (OnKernelDevice(path, info.st_dev)) return Kind::Kernel;
    return KindOfStat(info, id);
}

FolderWalk::Kind FolderWalk::KindOfEntry(const std::string& name, FolderId& id, int& error) {
    const OpenFolder& folder = m_levels.back().folder;
    m_resolvedBytes += name.size();
    struct stat info {};
    if (!folder.StatEntry(name, false, info, error)) return Kind::Other;
    if (S_ISLNK(info.st_mode)) {
        // Links are rare: their hops are read by whole paths.
        m_resolvedBytes += m_path.size() + name.size();
        if (LinkThroughKernel(m_path)) return Kind::Kernel;
        if (!folder.StatEntry(name, true, info, error)) return Kind::Other;
    }
    if (OnKernelDevice(m_path, info.st_dev)) return Kind::Kernel;
    return KindOfStat(info, id);
}

FolderWalk::Kind FolderWalk::KindOfStat(const struct stat& info, FolderId& id) {
    if (S_ISDIR(info.st_mode)) {
        id = {info.st_dev, info.st_ino};
        return Kind::Folder;
    }
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

bool FolderWalk::OnKernelDevice(const std::string& path, dev_t device) {
    const auto known = m_kernelDevices.find(device);
    if (known != m_kernelDevices.end()) return known->second;
    m_resolvedBytes += path.size();
    const bool kernel = OnKernelFileSystem(path.c_str());
    m_kernelDevices.emplace(device, kernel);
    return kernel;
}

void FolderWalk::Found(const std::string& name) {
    // A work file is a job's output still being written.
    if (IsWorkFileName(name)) return;
    // The record is looked up by the whole path (and only when it has an
    // entry of the file's size and time).
    m_resolvedBytes += m_path.size();
    if (m_rule.SkipsFile(m_path)) return;
    m_files.push_back(platform::Utf8ToWide(m_path));
    if (++m_found <= kWalkQuestionFiles || m_asked || !m_goOn) return;
    m_asked = true;
    m_stopped = !m_goOn(m_found);
}

bool FolderWalk::Ended() {
    if (!m_stopped && m_stop.stop_requested()) m_stopped = true;
    return m_stopped;
}

void FolderWalk::Descend(OpenFolder folder, const FolderId& id) {
    m_levels.push_back({std::move(folder), id, m_path.size()});
    // A tree thousands of folders deep would hold a descriptor per level;
    // the process has a thousand or so, and other threads need theirs.
    if (m_levels.size() - m_firstOpen > kOpenFolders) {
        m_levels[m_firstOpen++].folder = OpenFolder();
    }
    Walk();
    ReopenParent();
    m_levels.pop_back();
}

void FolderWalk::ReopenParent() {
    if (m_levels.size() < 2 || m_firstOpen < m_levels.size() - 1) return;
    Level& parent = m_levels[m_levels.size() - 2];
    int error = 0;
    m_resolvedBytes += 2;
    OpenFolder above = m_levels.back().folder.OpenParent(error);
    struct stat info {};
    if (!above.Valid() || !above.Stat(info, error) ||
        !(FolderId{info.st_dev, info.st_ino} == parent.id)) {
        // Reached through a link: ".." leads elsewhere, the path does not.
        m_resolvedBytes += parent.pathLength;
        above = OpenFolder::Open(m_path.substr(0, parent.pathLength), error);
        if (!above.Valid()) {
            m_refused.push_back({platform::Utf8ToWide(m_path.substr(0, parent.pathLength)), error});
        }
    }
    parent.folder = std::move(above);
    --m_firstOpen;
}

void FolderWalk::Walk() {
    int refusal = 0;
    // A folder of a million names takes long to list.
    std::vector<std::string> names =
        m_levels.back().folder.List(refusal, [this] { return Ended(); });
    if (Ended()) return;
    m_order->Sort(names);
    const size_t length = m_path.size();
    for (const std::string& name : names) {
        if (Ended()) return;
        if (m_path.empty() || m_path.back() != '/') m_path += '/';
        m_path += name;
        Entry(name, refusal);
        m_path.resize(length);
        // Its descriptor, given back on the way down, could not be had again.
        if (!m_levels.back().folder.Valid()) return;
    }
    if (refusal != 0) m_refused.push_back({platform::Utf8ToWide(m_path), refusal});
}

void FolderWalk::Entry(const std::string& name, int& refusal) {
    // Deeper than the system's longest path: whatever is there cannot be
    // reached by its path, and the user is to know.
    if (m_path.size() >= PATH_MAX) {
        m_refused.push_back({platform::Utf8ToWide(m_path), ENAMETOOLONG});
        return;
    }
    FolderId id{};
    int error = 0;
    switch (KindOfEntry(name, id, error)) {
        case Kind::Folder: {
            // The program's own outputs would be compressed again on every
            // run; the rule goes by the folder's name.
            if (m_rule.SkipsFolder(name) || !m_seen.insert(id).second) return;
            m_resolvedBytes += name.size();
            OpenFolder folder = m_levels.back().folder.OpenChild(name, error);
            if (!folder.Valid()) {
                m_refused.push_back({platform::Utf8ToWide(m_path), error});
                return;
            }
            Descend(std::move(folder), id);
            return;
        }
        case Kind::File:
            Found(name);
            return;
        case Kind::Kernel:
            return;
        case Kind::Other:
            // A folder that may be listed but not searched hides every entry.
            if (error == EACCES && refusal == 0) refusal = EACCES;
            return;
    }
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
    m_seen.insert(id);
    m_path = target;
    m_resolvedBytes += target.size();
    OpenFolder folder = OpenFolder::Open(target, error);
    if (!folder.Valid()) {
        m_refused.push_back({platform::Utf8ToWide(target), error});
        return;
    }
    m_firstOpen = 0;
    Descend(std::move(folder), id);
}

void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files) {
    FolderWalk walk(rule);
    walk.Add(path);
    files.insert(files.end(), walk.Files().begin(), walk.Files().end());
}
