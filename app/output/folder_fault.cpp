#include "app/output/folder_fault.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/utf.h"

namespace {

// What a stat tells about the name itself: the folder can be made or chosen
// again. Anything else comes from the file system below it.
bool IsAboutTheName(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM ||
           error == ENAMETOOLONG || error == ELOOP;
}

}  // namespace

int FolderFault(const std::wstring& path) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : std::filesystem::path(platform::WideToUtf8(path))) {
        if (part.empty()) continue;
        level /= part;
        struct stat info {};
        if (::stat(level.c_str(), &info) == 0) continue;
        const int error = errno;
        return IsAboutTheName(error) ? 0 : error;
    }
    return 0;
}
