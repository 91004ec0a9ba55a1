#include "app/output/unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/output/path_pieces.h"
#include "base/files/folder_helpers.h"
#include "base/files/path_helpers.h"
#include "base/text/code_pages.h"
#include "base/text/text_format.h"
#include "platform/utf.h"

namespace {

constexpr int kMaxNameIndex = 65535;

enum class Reserve { Created, Taken, Failed };

Reserve ReserveFile(const std::wstring& path) {
    const std::string native = ShareCode::WideToUtf8(path);
    int fd = -1;
    do {
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno == EEXIST ? Reserve::Taken : Reserve::Failed;
    }
    ::close(fd);
    return Reserve::Created;
}

}  // namespace

std::wstring CreateUniqueFile(const std::wstring& dir, const std::wstring& name,
                              const std::wstring& ext) {
    const std::wstring base = JoinPath(dir, name);
    for (int i = 0; i < kMaxNameIndex; ++i) {
        const std::wstring path = i == 0 ? ShareCode::StringFormat(L"%s.%s", base, ext)
                                         : ShareCode::StringFormat(L"%s(%d).%s", base, i, ext);
        switch (ReserveFile(path)) {
            case Reserve::Created:
                return path;
            case Reserve::Taken:
                continue;
            case Reserve::Failed:
                // A missing folder or a refused write fails the same way for
                // every further name.
                return {};
        }
    }
    return {};
}

bool CreateDirectoryTree(const std::wstring& path) {
    static std::mutex treeMutex;
    std::lock_guard<std::mutex> lock(treeMutex);
    ShareCode::CreateDirs(path.c_str());
    return ShareCode::IsDirectory(path);
}

int FolderTreeError(const std::wstring& path) {
    namespace fs = std::filesystem;
    const fs::path folder(platform::WideToUtf8(path));
    std::error_code error;
    if (fs::is_directory(folder, error)) return 0;
    fs::create_directories(folder, error);
    if (error) return error.value();
    return fs::is_directory(folder, error) ? 0 : ENOTDIR;
}
