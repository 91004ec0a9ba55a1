// The update package's reader on any bytes: the archive is listed and
// judged, and whatever passes is unpacked into a fresh folder, which must
// then hold nothing outside it. A run that is not Unpacked leaves no folder.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/memory_file.h"
#include "programs/voup/package_archive.h"
#include "programs/voup/program_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string& Workspace() {
    static const std::string folder = [] {
        char name[] = "/dev/shm/fuzz-package.XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            char fallback[] = "/tmp/fuzz-package.XXXXXX";
            if (::mkdtemp(fallback) == nullptr) std::abort();
            return std::string(fallback);
        }
        return std::string(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile memory;
    if (!memory.Set(data, size)) return 0;
    const std::string target = Workspace() + "/new";
    const voup::UnpackOutcome outcome =
        voup::UnpackPackage(memory.Path(), target, {16, 64ULL << 20, 500});
    std::error_code error;
    const bool there = fs::exists(fs::symlink_status(target, error));
    if ((outcome.kind == voup::UnpackOutcome::Kind::Unpacked) != there) __builtin_trap();
    // Nothing but the new folder beside it.
    size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(Workspace(), error)) {
        (void)entry;
        ++beside;
    }
    if (beside > 1) __builtin_trap();
    if (there) voup::RemoveFolder(target);
    return 0;
}
