#pragma once

// A chain of folders under `root` deeper than the longest path the system
// takes (PATH_MAX), with a file at the bottom. Paths that long cannot be
// handed to the system whole, so the chain is made, and removed again,
// through descriptors of each folder (mkdirat, openat, unlinkat).
//
//   fhtest::DeepTree deep(dir.path());
//   walk.Add(root);   // deep.FirstTooLong() is the first entry it cannot reach

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fhtest {

class DeepTree {
public:
    static constexpr const char* kFileName = "clip.mp4";

    explicit DeepTree(const std::filesystem::path& root) {
        try {
            Build(root);
        } catch (...) {
            Remove();
            throw;
        }
    }
    ~DeepTree() { Remove(); }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // The first folder of the chain whose path is PATH_MAX bytes or longer.
    const std::string& FirstTooLong() const { return m_firstTooLong; }

private:
    void Build(const std::filesystem::path& root) {
        m_fds.push_back(Checked(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open"));
        std::string path = root.string();
        // Names near NAME_MAX: a few levels pass PATH_MAX.
        while (path.size() <= PATH_MAX + 255) {
            std::string name(200, 'd');
            name += std::to_string(m_names.size());
            Checked(::mkdirat(m_fds.back(), name.c_str(), 0700), "mkdirat");
            m_names.push_back(name);  // m_fds[i] holds m_names[i]
            m_fds.push_back(
                Checked(::openat(m_fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                        "openat"));
            path += "/" + name;
            if (m_firstTooLong.empty() && path.size() >= PATH_MAX) m_firstTooLong = path;
        }
        Checked(::close(Checked(::openat(m_fds.back(), kFileName,
                                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                                "openat")),
                "close");
    }
    void Remove() {
        if (m_fds.empty()) return;
        ::unlinkat(m_fds.back(), kFileName, 0);
        for (size_t i = m_names.size(); i-- > 0;) {
            ::unlinkat(m_fds[i], m_names[i].c_str(), AT_REMOVEDIR);
        }
        for (int fd : m_fds) ::close(fd);
        m_fds.clear();
        m_names.clear();
    }
    static int Checked(int result, const char* what) {
        if (result < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
        return result;
    }

    std::vector<int> m_fds;  // the root and every folder of the chain
    std::vector<std::string> m_names;
    std::string m_firstTooLong;
};

}  // namespace fhtest
