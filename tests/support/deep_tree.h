#pragma once

// A chain of folders under `root` deeper than the longest path the system
// takes (PATH_MAX), with a file at the bottom. Paths that long cannot be
// handed to the system whole, so the chain is made, and removed again,
// through the descriptor of one folder at a time (mkdirat, openat "..",
// unlinkat): a chain of thousands of short names fits any descriptor limit.
//
//   fhtest::DeepTree deep(dir.path());      // names near NAME_MAX, a few levels
//   fhtest::DeepTree chain(dir.path(), 1);  // one-letter names, 2 000 levels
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

namespace fhtest {

class DeepTree {
public:
    static constexpr const char* kFileName = "clip.mp4";

    // Every folder of the chain is named `nameLength` times "d".
    explicit DeepTree(const std::filesystem::path& root, size_t nameLength = 200)
        : m_name(nameLength, 'd') {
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
    // The folders of the chain.
    size_t Depth() const { return m_depth; }

private:
    void Build(const std::filesystem::path& root) {
        m_fd = Checked(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open");
        std::string path = root.string();
        // A few names past PATH_MAX.
        while (path.size() <= PATH_MAX + 3 * (m_name.size() + 1)) {
            Checked(::mkdirat(m_fd, m_name.c_str(), 0700), "mkdirat");
            const int below = ::openat(m_fd, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (below < 0) {
                ::unlinkat(m_fd, m_name.c_str(), AT_REMOVEDIR);
                Checked(below, "openat");
            }
            ::close(m_fd);
            m_fd = below;
            ++m_depth;
            path += "/" + m_name;
            if (m_firstTooLong.empty() && path.size() >= PATH_MAX) m_firstTooLong = path;
        }
        Checked(::close(Checked(
                    ::openat(m_fd, kFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                    "openat")),
                "close");
    }
    // Climbs back up by "..", removing each folder from the one above it.
    void Remove() {
        if (m_fd < 0) return;
        ::unlinkat(m_fd, kFileName, 0);
        for (; m_depth > 0; --m_depth) {
            const int above = ::openat(m_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(m_fd);
            m_fd = above;
            if (m_fd < 0) return;
            ::unlinkat(m_fd, m_name.c_str(), AT_REMOVEDIR);
        }
        ::close(m_fd);
        m_fd = -1;
    }
    static int Checked(int result, const char* what) {
        if (result < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
        return result;
    }

    std::string m_name;
    int m_fd = -1;       // the deepest folder made
    size_t m_depth = 0;  // folders made below the root
    std::string m_firstTooLong;
};

}  // namespace fhtest
