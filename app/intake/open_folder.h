#pragma once

// A folder held by its descriptor, whose entries are reached by their names
// alone: the system resolves one name per call however deep the folder
// lies, where a whole path would be resolved again at every level (and is
// refused past PATH_MAX).
//
//   int error = 0;
//   OpenFolder top = OpenFolder::Open("/home/u/Videos", error);
//   for (const std::string& name : top.List(error, [] { return false; })) ...
//   OpenFolder sub = top.OpenChild("holiday", error);

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

class OpenFolder {
public:
    OpenFolder() = default;

    // The folder at `path`, links followed; invalid with the errno in
    // `error` when it cannot be opened.
    static OpenFolder Open(const std::string& path, int& error);
    // Its entry `name`, links followed.
    OpenFolder OpenChild(const std::string& name, int& error) const;
    // The folder ".." leads to: the parent of the folder's own place, not
    // of a link that led to it.
    OpenFolder OpenParent(int& error) const;

    bool Valid() const { return m_fd.Valid(); }
    // The folder itself.
    bool Stat(struct stat& info, int& error) const;
    // Its entry `name`, the link itself or, with `follow`, what it leads to.
    bool StatEntry(const std::string& name, bool follow, struct stat& info, int& error) const;
    // The names of its entries ("." and ".." left out) in the system's
    // order. `error` gets the errno of a listing that failed part way (the
    // names read so far are kept); `ended` is asked before each name, and
    // true ends the listing there.
    std::vector<std::string> List(int& error, const std::function<bool()>& ended) const;

private:
    explicit OpenFolder(int fd) : m_fd(fd) {}
    OpenFolder OpenAt(const char* name, int& error) const;

    platform::UniqueFd m_fd;
};
