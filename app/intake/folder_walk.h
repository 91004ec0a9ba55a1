#pragma once

// FolderWalk: the files dropped, chosen or given paths stand for. A folder
// is walked depth first, its entries in a file manager's order
// (name_order.h; files and sub-folders interleaved), hidden entries
// included. Links are followed, to files and to folders alike; a folder
// reached twice (a link back up the tree, two links to one folder) is
// walked once, at its first place, so every walk ends. Only regular files
// are taken: broken links, pipes, sockets and devices are left out, as are
// the program's own outputs (OutputWalkRule), the work files of
// running jobs and whatever lies on a kernel pseudo file system
// (kernel_file_systems.h), reached directly or through a link. A folder
// that cannot be read is kept with its reason, and so is an entry whose path
// is longer than the system takes (ENAMETOOLONG). Entries are reached by
// their names through their folder's descriptor (open_folder.h), so a walk
// costs what the entries it meets do, however deep the tree; it holds a
// few dozen descriptors at most. A path that is no folder is
// itself, existing or not: the intake (file_intake.h) says what is wrong
// with it. A stop asked for through the walk's token ends it at the next
// entry, as a no to its question does; the token may be stopped from any
// thread.
//
//   FolderWalk walk(rule, [](size_t found) { return AskUser(found); }, stop.get_token());
//   for (path : paths) walk.Add(path);
//   if (!walk.Stopped()) Take(walk.Files()), Report(walk.Refused());

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/intake/open_folder.h"
#include "app/output/output_walk_rule.h"

class NameOrder;

// The files found in folders past which a walk asks whether to go on.
constexpr size_t kWalkQuestionFiles = 10000;

// A folder the walk could not read, or an entry it could not reach because
// its path is too long, with the system's errno.
struct RefusedFolder {
    std::wstring path;
    int error = 0;

    // The intake's verdict on it (intake_texts.h, WalkRefusalReason): "File
    // name too long", or "The folder cannot be read: " and the error,
    // translated.
    std::wstring Reason() const;
};

class FolderWalk {
public:
    // Asked once, when the files found in folders pass kWalkQuestionFiles,
    // with their count; false stops the walk. Empty: never asked.
    using GoOn = std::function<bool(size_t found)>;

    // The walk keeps a reference to `rule`: it must outlive the walk.
    explicit FolderWalk(const OutputWalkRule& rule, GoOn goOn = {}, std::stop_token stop = {});
    FolderWalk(OutputWalkRule&&, GoOn = {}, std::stop_token = {}) = delete;
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Appends the files `path` stands for; nothing once stopped.
    void Add(const std::wstring& path);

    // Whether the question was answered with no, or the walk met a stop;
    // it then ended where it was.
    bool Stopped() const { return m_stopped; }
    // The files found inside folders (the paths that are files not counted).
    size_t FoundInFolders() const { return m_found; }
    std::vector<std::wstring>& Files() { return m_files; }
    const std::vector<RefusedFolder>& Refused() const { return m_refused; }
    // The bytes of the paths the walk has handed the system to resolve: the
    // names of the entries it met, and a whole path only where a link, a
    // new device or a recorded output is looked at. What a walk costs the
    // system grows with it.
    size_t ResolvedPathBytes() const { return m_resolvedBytes; }

private:
    struct FolderId {
        dev_t device;
        ino_t inode;
        bool operator<(const FolderId& other) const;
        bool operator==(const FolderId& other) const = default;
    };
    enum class Kind { Folder, File, Kernel, Other };
    // A folder on the way down from the added one, and the length of its
    // path in m_path.
    struct Level {
        OpenFolder folder;
        FolderId id;
        size_t pathLength;
    };

    // What a path leads to, links followed; a broken link is Other, and so
    // is anything else that is neither folder nor file; Kernel what lies on
    // a pseudo file system or is reached through one. Its errno when it
    // cannot be looked at.
    Kind KindOf(const std::string& path, FolderId& id, int& error);
    // The same for the entry `name` of the deepest level, whose path is m_path.
    Kind KindOfEntry(const std::string& name, FolderId& id, int& error);
    Kind KindOfStat(const struct stat& info, FolderId& id);
    bool OnKernelDevice(const std::string& path, dev_t device);
    // Walks `folder`, whose path is m_path, and comes back with the folder
    // above it open again.
    void Descend(OpenFolder folder, const FolderId& id);
    // The entries of the deepest level, in order.
    void Walk();
    // One entry, at m_path; `refusal` gets EACCES for an entry that may
    // not be looked at.
    void Entry(const std::string& name, int& refusal);
    // Opens again the folder above the deepest level when its descriptor
    // was given back on the way down; one that cannot be is refused.
    void ReopenParent();
    // The file `name` of the deepest level, at m_path.
    void Found(const std::string& name);
    // Whether the walk is to end here: the question's no, or a stop.
    bool Ended();

    const OutputWalkRule& m_rule;
    GoOn m_goOn;
    std::stop_token m_stop;
    std::unique_ptr<NameOrder> m_order;
    std::map<dev_t, bool> m_kernelDevices;  // whether a device is a pseudo file system
    std::set<FolderId> m_seen;              // walked in this path's walk
    std::vector<std::wstring> m_files;
    std::vector<RefusedFolder> m_refused;
    std::vector<Level> m_levels;  // the folders from the added one down
    size_t m_firstOpen = 0;       // the levels from here down hold their descriptor
    std::string m_path;           // the path of the entry at hand
    size_t m_resolvedBytes = 0;
    size_t m_found = 0;
    bool m_asked = false;
    bool m_stopped = false;
};

// Appends the files of `path` to `files`, nobody asked.
void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files);
