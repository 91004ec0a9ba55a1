// Times the folder walk of a chain of one-letter folders, each holding one
// file, DEPTH folders deep (past the longest path the system takes from
// about 2 000 on), made in a fresh folder under DIR and removed again after
// the runs. The walk's cost should grow with the depth, not its square.
//
//   deep_walk [--depth D] [--runs R] [--dir DIR]   (defaults 2200, 5, /tmp)
//
// Prints "depth=D run=I files=F refused=R seconds=S resolved_bytes=B" per
// run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/intake/folder_walk.h"
#include "platform/utf.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The chain below `root`, made and removed through one descriptor at a
// time: its paths are too long to hand to the system whole.
class Chain {
public:
    Chain(const std::string& root, int depth) {
        int fd = ::open(root.c_str(), kFolderFlags);
        for (; fd >= 0 && m_depth < depth; ++m_depth) {
            ::close(::openat(fd, "clip.mp4", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ::mkdirat(fd, "d", 0700);
            const int below = ::openat(fd, "d", kFolderFlags);
            ::close(fd);
            fd = below;
        }
        m_fd = fd;
    }
    ~Chain() {
        for (; m_fd >= 0 && m_depth > 0; --m_depth) {
            const int above = ::openat(m_fd, "..", kFolderFlags);
            ::close(m_fd);
            m_fd = above;
            ::unlinkat(m_fd, "d", AT_REMOVEDIR);
            ::unlinkat(m_fd, "clip.mp4", 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    bool Made(int depth) const { return m_fd >= 0 && m_depth == depth; }

private:
    int m_fd = -1;  // the deepest folder
    int m_depth = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int depth = 2200;
    int runs = 5;
    std::string dir = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--depth") == 0) {
            depth = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: deep_walk [--depth D] [--runs R] [--dir DIR]\n");
            return 2;
        }
    }
    std::string root = dir + "/deep_walk.XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 0;
    {
        const Chain chain(root, depth);
        if (!chain.Made(depth)) {
            std::fprintf(stderr, "deep_walk: the chain could not be made under %s\n", root.c_str());
            status = 1;
        }
        const OutputWalkRule rule;
        for (int run = 1; status == 0 && run <= runs; ++run) {
            FolderWalk walk(rule);
            const auto start = std::chrono::steady_clock::now();
            walk.Add(platform::Utf8ToWide(root));
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            std::printf("depth=%d run=%d files=%zu refused=%zu seconds=%.3f resolved_bytes=%zu\n",
                        depth, run, walk.Files().size(), walk.Refused().size(), seconds.count(),
                        walk.ResolvedPathBytes());
        }
    }
    ::rmdir(root.c_str());
    return status;
}
