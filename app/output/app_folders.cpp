#include "app/output/app_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/output/path_pieces.h"
#include "base/files/path_helpers.h"
#include "base/system/debug_sink.h"
#include "base/system/system_folders.h"
#include "base/text/code_pages.h"
#include "base/text/text_format.h"
#include "platform/unique_fd.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kProductFolderName[] = L"Fernhollow Video Compressor";

std::wstring WithoutTrailingSlash(std::wstring path) {
    ShareCode::RemoveTrailingSeparator(path);
    return path;
}

fs::path NativePath(const std::wstring& path) {
    return fs::path(ShareCode::WideToUtf8(path));
}

// Something that is not a folder holds the name (a dangling link counts).
bool IsBlockedByNonFolder(const std::wstring& path) {
    std::error_code ec;
    const fs::path native = NativePath(path);
    return fs::exists(fs::symlink_status(native, ec)) && !fs::is_directory(native, ec);
}

bool IsAbsolute(const std::wstring& path) {
    return !path.empty() && path.front() == L'/';
}

// Empty without a data folder, so that nothing lands in the current folder.
std::wstring InAppDataDir(const std::wstring& name) {
    const std::wstring folder = GetAppDataDir();
    return folder.empty() ? std::wstring() : folder + name;
}

}  // namespace

std::wstring GetCommonAppDataDir() {
    return WithoutTrailingSlash(ShareCode::CSysSpecialFolder::GetCommonAppData());
}

std::wstring GetAppDataDir() {
    const std::wstring common = GetCommonAppDataDir();
    if (!IsAbsolute(common)) {
        return {};
    }
    return JoinPath(common, ShareCode::kProgramFolderName) + L"/";
}

bool EnsureAppDataDir() {
    // Makes the data folder's missing levels and the program's folder, private.
    if (!ShareCode::GetProgramDataDir().empty()) {
        return true;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        const std::wstring folder = GetAppDataDir();
        const std::string why =
            folder.empty() ? "no data folder (no absolute XDG_DATA_HOME, HOME or home folder, "
                             "or the home folder does not exist)"
                           : "the data folder " + ShareCode::WideToUtf8(folder) + " cannot be made";
        std::fprintf(stderr,
                     "FHVideoCompressor: %s: settings, the record of outputs, work folders and "
                     "the log are not kept\n",
                     why.c_str());
    }
    return false;
}

std::wstring GetConfigIniPath() {
    return InAppDataDir(L"config.ini");
}

std::wstring GetTempDirPath() {
    return InAppDataDir(L"temp/");
}

std::wstring GetCacheDirPath() {
    return InAppDataDir(L"cache/");
}

std::wstring GetOutputRecordPath() {
    return InAppDataDir(L"outputs.list");
}

std::wstring GetDesktopDir() {
    return WithoutTrailingSlash(ShareCode::CSysSpecialFolder::GetDesktopDir());
}

std::wstring GetProductOutputDir(const std::wstring& base, bool create) {
    const std::wstring plain = JoinPath(base, kProductFolderName);
    if (!create) {
        return plain;
    }
    std::wstring path = plain;
    for (int i = 0; IsBlockedByNonFolder(path) && i < INT_MAX; ++i) {
        path = ShareCode::StringFormat(L"%s(%d)", plain, i);
    }
    ::mkdir(ShareCode::WideToUtf8(path).c_str(), 0777);  // an existing folder is fine
    return path;
}

bool IsProductOutputDirName(const std::wstring& name) {
    const std::wstring plain = kProductFolderName;
    if (name.compare(0, plain.size(), plain) != 0) return false;
    const std::wstring rest = name.substr(plain.size());
    if (rest.empty()) return true;
    // "(<digits>)", the names taken when a file blocks the plain one.
    if (rest.size() < 3 || rest.front() != L'(' || rest.back() != L')') return false;
    return std::all_of(rest.begin() + 1, rest.end() - 1,
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

int DeleteFolderFiles(const std::wstring& folder) {
    if (!IsAbsolute(folder)) {
        return 1;  // no data folder: the current folder is the user's
    }
    // Without its trailing "/", which would make a link in its place resolve.
    const std::string path = ShareCode::WideToUtf8(WithoutTrailingSlash(folder));
    ::mkdir(path.c_str(), 0700);  // an existing folder is fine
    // A link here (a cache moved to another disk, say) names the user's
    // files: only a folder of the program's own is emptied.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (error != ENOENT) {
            const char* why = error == ELOOP || error == ENOTDIR ? "not a folder of its own"
                                                                 : std::strerror(error);
            ShareCode::DebugOutput(L"DeleteFolderFiles: " + ShareCode::Utf8ToWide(path) +
                                   L" left as it is: " + ShareCode::Utf8ToWide(why) + L"\n");
        }
        return 1;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd.Get()), &::closedir);
    if (!entries) return 1;
    fd.Release();  // the stream closes it
    while (const dirent* entry = ::readdir(entries.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // Relative to the folder opened above, whatever its path names by
        // now. Without AT_REMOVEDIR a sub-folder stays; a link goes itself.
        ::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
    }
    return 1;
}
