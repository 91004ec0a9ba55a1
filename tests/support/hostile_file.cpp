/*
 * Creates, at a given path, one of four things a program may find instead of its file: a FIFO with
 * no writer, a symbolic link to /dev/zero, an empty folder, or 64 MiB of pseudo-random bytes.
 */
#include "support/hostile_file.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace fhtest {

namespace fs = std::filesystem;

bool MakeHostile(const fs::path& path, Hostile kind) {
    std::error_code error;
    // Errors are ignored here. A missing parent makes the creation below fail and return false.
    fs::create_directories(path.parent_path(), error);
    switch (kind) {
        case Hostile::kFifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case Hostile::kDevZero:
            fs::create_symlink("/dev/zero", path, error);
            return !error;
        case Hostile::kFolder:
            return fs::create_directories(path, error);
        case Hostile::kGarbage: {
            constexpr size_t kBytes = 64u << 20;
            std::string block(1 << 20, '\0');
            // A fixed seed gives the same bytes on every run, written as 64 blocks of 1 MiB.
            unsigned state = 12345;
            std::ofstream out(path, std::ios::binary);
            for (size_t done = 0; done < kBytes && out; done += block.size()) {
                for (char& c : block) {
                    state = state * 1103515245u + 12345u;
                    c = static_cast<char>(state >> 16);
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
            // False if any write or the final flush failed.
            return static_cast<bool>(out.flush());
        }
    }
    return false;
}

}  // namespace fhtest
