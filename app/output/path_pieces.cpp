/*
 * Splits and joins "/"-separated wide paths by plain string work and the shared path helpers; only
 * GetFileSize64 reaches the disk, through stat on the UTF-8 form.
 */
#include "app/output/path_pieces.h"

#include <sys/stat.h>

#include "base/files/path_helpers.h"
#include "base/text/code_pages.h"

namespace {

bool EndsWithSlash(const std::wstring& path) {
    return !path.empty() && path.back() == L'/';
}

}  // namespace

// The slash stays: "/a/b.mp4" gives "/a/", while "b.mp4" gives "".
std::wstring GetDirOfPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetFileTitle(const std::wstring& path) {
    return EndsWithSlash(path) ? std::wstring() : ShareCode::GetFileName(path, true);
}

std::wstring GetPathFileName(const std::wstring& path) {
    return EndsWithSlash(path) ? std::wstring() : ShareCode::GetFileName(path, false);
}

std::wstring GetFileExt(const std::wstring& path) {
    const std::wstring ext = ShareCode::GetExtension(path);  // ".mp4" or ""
    // The first character is the dot: ".mp4" becomes "mp4".
    return ext.empty() ? ext : ext.substr(1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    ShareCode::AddBackslash(path);
    return path + name;
}

uint64_t GetFileSize64(const std::wstring& path) {
    struct stat info {};
    // An empty path, a failed stat or a folder all give 0, as does an empty file.
    if (path.empty() || ::stat(ShareCode::WideToUtf8(path).c_str(), &info) != 0 ||
        S_ISDIR(info.st_mode)) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}
