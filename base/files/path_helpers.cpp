/*
 * Implements the path helpers on std::filesystem, converting wide strings to and from UTF-8 path
 * text at each boundary (ToFs, FromFs, Native). Name splitting works on the text alone, with
 * ExtensionStart and LastComponent shared by several functions. Existence and type tests ask the
 * file system and report errors as false instead of exceptions. Copy and move first strip trailing
 * separators; ResolveTarget then decides the landing path and CopyTree copies recursively.
 * MoveFiles tries a rename before falling back to copy and remove.
 */
#include "base/files/path_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/text/code_pages.h"
#include "base/text/string_helpers.h"
#include "base/text/text_format.h"
#include "platform/remove_tree.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"

namespace ShareCode {
namespace fs = std::filesystem;
namespace {

fs::path ToFs(const std::wstring& path) {
    return fs::path(platform::WideToUtf8(path));
}

std::wstring FromFs(const fs::path& path) {
    return platform::Utf8ToWide(path.native());
}

std::string Native(const std::wstring& path) {
    return platform::WideToUtf8(path);
}

// Without trailing separators, keeping the root.
std::wstring StripTrailing(std::wstring path) {
    while (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}

// Position where the extension of `name` starts, or npos. "." and ".." and a
// name whose only dot is its first character have none.
size_t ExtensionStart(const std::wstring& name) {
    // e.g. "clip.tar.gz" gives 8, the start of ".gz". ".profile" and a name without a dot give
    // npos. "clip." gives 4, so its extension is ".".
    if (name == L"." || name == L"..") return std::wstring::npos;
    const size_t dot = name.rfind(L'.');
    return dot == 0 ? std::wstring::npos : dot;
}

// The last component as Windows' path-strip gives it: what follows the last
// separator that is not the final character.
std::wstring LastComponent(const std::wstring& path) {
    if (path.size() <= 1) return path;
    // The search starts one before the end, so a trailing "/" is skipped yet kept: "/a/b/" gives
    // "b/", "/a/b" gives "b", and a name without "/" comes back whole.
    const size_t slash = path.rfind(L'/', path.size() - 2);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderWithSlash(const std::string& utf8) {
    if (utf8.empty()) return {};
    std::wstring out = platform::Utf8ToWide(utf8);
    AddBackslash(out);
    return out;
}

// A name "title (n).ext" next to `target` that does not exist yet.
fs::path FreeName(const fs::path& target) {
    const std::wstring name = FromFs(target.filename());
    const size_t dot = ExtensionStart(name);
    const std::wstring title = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
    // Counting starts at 2 and goes on until a name is unused: "clip.mp4" tries "clip (2).mp4",
    // then "clip (3).mp4". symlink_status makes a dangling link count as taken.
    for (int n = 2;; ++n) {
        const fs::path candidate =
            target.parent_path() / ToFs(StringFormat(L"%s (%d)%s", title, n, ext));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// Where a copy or move of `source` to `destination` lands, or empty when it
// cannot be placed.
fs::path ResolveTarget(const fs::path& source, const fs::path& destination, bool rename) {
    std::error_code ec;
    fs::path target = destination;
    // is_directory follows links, so a link to a folder also receives the source inside it; an
    // error counts as not a folder.
    if (fs::is_directory(destination, ec)) target /= source.filename();
    // Without rename, an existing target stays the path and is replaced later by the copy or the
    // rename.
    if (fs::exists(fs::symlink_status(target, ec)) && rename) target = FreeName(target);
    return target;
}

// True when `inner` is `outer` or lies inside it.
bool IsInside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // weakly_canonical resolves links and "..", so a target reached through a link is still
    // recognised. An error makes the answer false.
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    if (ec) return false;
    auto ai = a.begin();
    // Requires the components of outer to appear at the start of inner: /v/a/b lies inside /v/a,
    // while /v/ab does not.
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

bool CopyTree(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
    if (ec) return false;
    const auto status = fs::symlink_status(source, ec);
    // A folder copied into itself or into one of its own subfolders is refused, since the
    // recursive copy would keep meeting its own output.
    if (fs::is_directory(status) && IsInside(target, source)) return false;
    // recursive merges into an existing folder, copy_symlinks copies links as links instead of
    // their targets, and overwrite_existing replaces existing files.
    fs::copy(source, target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing,
             ec);
    return !ec;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    // symlink_status is used so that a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

void AppendSlash(std::wstring& path) {
    if (!path.empty() && path.back() != L'/') path += L'/';
}

void ToBackslashes(std::wstring& /*path*/) {}

void AddBackslash(std::wstring& path) {
    AppendSlash(path);
    ToBackslashes(path);
}

std::wstring ToForwardSlashes(const std::wstring& path) {
    return path;
}

std::wstring RemoveTrailingSeparator(std::wstring& path) {
    if (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}

void NormalizePath(std::wstring& path) {
    if (path.empty()) return;
    // lexically_normal works on text only, so links are not resolved. It keeps a trailing "/"
    // ("a/b/" stays "a/b/"), which the next call then drops.
    path = FromFs(ToFs(path).lexically_normal());
    RemoveTrailingSeparator(path);
}

std::wstring NormalizedPath(const std::wstring& path) {
    std::wstring out = path;
    NormalizePath(out);
    return out;
}

bool IsSamePath(const std::wstring& path1, const std::wstring& path2) {
    const std::wstring a = NormalizedPath(path1);
    const std::wstring b = NormalizedPath(path2);
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    // equivalent needs both paths to exist; a missing one sets ec and gives false.
    return fs::equivalent(ToFs(a), ToFs(b), ec) && !ec;
}

bool GetFullPath(const wchar_t* path, std::wstring& out) {
    out.clear();
    if (path == nullptr) return false;
    const std::wstring text = path;
    if (text.empty()) return true;
    std::error_code ec;
    // absolute prepends the current folder; if that fails, out stays empty and the result is still
    // true.
    const fs::path full = fs::absolute(ToFs(text), ec);
    if (!ec) out = FromFs(full.lexically_normal());
    return true;
}

bool GetFullPathNormalized(const wchar_t* path, std::wstring& out) {
    const bool ok = GetFullPath(path, out);
    ToBackslashes(out);
    return ok;
}

std::wstring GetParentDir(const std::wstring& path) {
    std::wstring p = path;
    ToBackslashes(p);
    if (p.empty() || p == L"/" || IsDirectory(p)) return p;
    if (p.back() == L'/') return p;  // a folder named with its separator
    const size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos) return {};
    // e.g. "/v/clip.mp4" gives "/v/", "/clip.mp4" gives "/", and "clip.mp4" gives an empty text.
    std::wstring parent = slash == 0 ? L"/" : p.substr(0, slash);
    AddBackslash(parent);
    return parent;
}

std::wstring GetFileName(const std::wstring& path, bool removeExtension) {
    // LastComponent keeps a trailing "/", so "/v/sub/" gives "sub/".
    std::wstring name = LastComponent(path);
    if (removeExtension) {
        const size_t dot = ExtensionStart(name);
        if (dot != std::wstring::npos) name.resize(dot);
    }
    return name;
}

std::wstring GetExtension(const std::wstring& path) {
    if (path.empty() || path.back() == L'/') return {};
    const size_t slash = path.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = ExtensionStart(name);
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

bool SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
               std::wstring& title, std::wstring& extension, std::wstring& innermost,
               std::wstring& driveAndFolder) {
    drive.clear();
    folder.clear();
    title.clear();
    extension.clear();
    innermost.clear();
    driveAndFolder.clear();

    std::wstring full;
    // The path is made absolute first, so a relative name is split against the current folder.
    GetFullPathNormalized(path.c_str(), full);
    if (full.empty()) return false;
    // The added "/" leaves an empty name, so an existing folder is split as a folder: "/home/me"
    // gives folder "home/me/", an empty title and innermost "me".
    if (IsDirectory(full)) AddBackslash(full);

    // e.g. "/home/me/Videos/clip.mp4" gives dirPart "/home/me/Videos/", name "clip.mp4", title
    // "clip" and extension ".mp4". folder drops the leading slashes, giving "home/me/Videos/", and
    // innermost is its last non-empty piece, "Videos".
    const size_t slash = full.rfind(L'/');
    const std::wstring dirPart = full.substr(0, slash + 1);  // "/" at least
    const std::wstring name = full.substr(slash + 1);
    const size_t dot = ExtensionStart(name);
    title = dot == std::wstring::npos ? name : name.substr(0, dot);
    extension = dot == std::wstring::npos ? L"" : name.substr(dot);

    drive = L"/";
    // For the root, dirPart holds only slashes and folder stays empty.
    folder = dirPart.substr(dirPart.find_first_not_of(L'/') == std::wstring::npos
                                ? dirPart.size()
                                : dirPart.find_first_not_of(L'/'));
    if (!folder.empty()) {
        AddBackslash(folder);
        std::vector<std::wstring> pieces;
        SplitBySeparator(folder, L"/", pieces, true);
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            if (!it->empty()) {
                innermost = *it;
                break;
            }
        }
    }
    driveAndFolder = drive + folder;
    return true;
}

std::wstring ChangeExtension(const std::wstring& path, const std::wstring& extension) {
    std::wstring drive, folder, title, ext, innermost, driveAndFolder;
    if (!SplitPath(path, drive, folder, title, ext, innermost, driveAndFolder)) return {};
    // e.g. "/v/clip.mp4" with ".mkv" gives "/v/clip.mkv".
    return driveAndFolder + title + extension;
}

bool PathAppendName(const std::wstring& path, const std::wstring& name, int mode,
                    std::wstring& result) {
    result.clear();
    try {
        // Trailing slashes are removed so that stem() and parent_path() act on the last name
        // instead of an empty one.
        std::wstring trimmed = path;
        while (!trimmed.empty() && trimmed.back() == L'/') trimmed.pop_back();
        // This overload of absolute throws on failure; the catch below turns any exception into
        // the text in result.
        const fs::path full = fs::absolute(ToFs(trimmed));
        const std::wstring title = FromFs(full.stem());
        std::wstring newTitle;
        // e.g. "/v/clip.mp4" with "_x": mode 0 gives "/v/_xclip.mp4", mode 1 gives
        // "/v/clip_x.mp4", and mode 2 gives "/v/_xclip_x.mp4".
        switch (mode) {
            case 0:
                newTitle = name + title;
                break;
            case 1:
                newTitle = title + name;
                break;
            case 2:
                newTitle = name + title + name;
                break;
            default:
                throw std::runtime_error(StringFormatA("未知路径操作类型,%d", mode));
        }
        const fs::path joined = full.parent_path() / ToFs(newTitle + FromFs(full.extension()));
        result = platform::Utf8ToWide(joined.generic_string());
        return true;
    } catch (const std::exception& e) {
        result = L"PathAppendName->" + ExceptionWhat(e);
        return false;
    }
}

bool GetExePath(std::wstring& out) {
    out.clear();
    std::error_code ec;
    // /proc/self/exe is a link that the kernel keeps to the running program's file.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return false;
    out = FromFs(exe);
    return true;
}

bool GetExeDir(std::wstring& out) {
    std::wstring exe;
    out.clear();
    if (!GetExePath(exe)) return false;
    const size_t slash = exe.rfind(L'/');
    if (slash == std::wstring::npos) return false;
    out = exe.substr(0, slash);
    // A program in the root, "/prog", gives slash 0 and an empty folder, which becomes "/".
    if (out.empty()) out = L"/";
    AddBackslash(out);
    return true;
}

bool GetSystemDir(std::wstring& out) {
    out.clear();
    return false;
}

bool GetCurrentDir(std::wstring& out) {
    out.clear();
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return false;
    out = FolderWithSlash(cwd.native());
    return !out.empty();
}

std::wstring GetTempDir() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return {};
    return FolderWithSlash(temp.native());
}

std::wstring GetLocalAppData() {
    // One rule for the data folder: absolute, or none at all.
    const std::string data = platform::XdgDataHome();
    return data.empty() ? std::wstring() : FolderWithSlash(data);
}

bool FileExists(const std::wstring& path) {
    std::error_code ec;
    // exists follows links, so a dangling link counts as missing; the error-code overload never
    // throws.
    return !path.empty() && fs::exists(ToFs(path), ec);
}

bool IsFileExist(const std::wstring& path) {
    std::error_code ec;
    const auto status = fs::status(ToFs(path), ec);
    // status follows links, so a link to a regular file passes and a link to a folder does not.
    return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

bool IsDirectory(const std::wstring& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(ToFs(path), ec);
}

bool IsReadOnly(const std::wstring& path) {
    // access checks with the real user and group IDs of the process.
    return FileExists(path) && ::access(Native(path).c_str(), W_OK) != 0;
}

namespace {

bool CanOpen(const std::wstring& path, int flags) {
    // Folders are refused before opening, since a read-only open of a folder succeeds on Linux.
    if (path.empty() || IsDirectory(path)) return false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The descriptor is closed at once, so only the open itself
    // is tested.
    const int fd = ::open(Native(path).c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

bool CanOpenForRead(const std::wstring& path) {
    return CanOpen(path, O_RDONLY);
}

bool CanOpenForReadWrite(const std::wstring& path) {
    return CanOpen(path, O_RDWR);
}

int64_t QueryFileSize(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') return -1;
    const int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    // fstat on the opened descriptor describes the very file that was opened; a folder gives -1.
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok ? static_cast<int64_t>(st.st_size) : -1;
}

bool CopyFiles(const std::wstring& source, const std::wstring& destination,
               bool renameOnCollision) {
    if (source.empty() || destination.empty()) return false;
    // Trailing slashes are stripped so that filename() of a folder source is its name instead of
    // an empty path.
    const fs::path src = ToFs(StripTrailing(source));
    if (!Exists(src)) return false;
    const fs::path target = ResolveTarget(src, ToFs(StripTrailing(destination)), renameOnCollision);
    std::error_code ec;
    // For a missing target, equivalent sets ec and gives false, so the copy goes on. Copying
    // "/v/clip.mp4" into "/v" without rename lands on itself and returns false.
    if (fs::equivalent(src, target, ec)) return false;  // a file onto itself
    return CopyTree(src, target);
}

bool MoveFiles(const std::wstring& source, const std::wstring& destination,
               bool renameOnCollision) {
    if (source.empty() || destination.empty()) return false;
    const fs::path src = ToFs(StripTrailing(source));
    if (!Exists(src)) return false;
    const fs::path target = ResolveTarget(src, ToFs(StripTrailing(destination)), renameOnCollision);
    std::error_code ec;
    if (fs::equivalent(src, target, ec)) return false;
    if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
    ec.clear();
    // A folder moved onto an existing folder is merged by copying, since rename cannot replace a
    // non-empty folder.
    const bool mergeFolders = fs::is_directory(fs::symlink_status(src, ec)) &&
                              fs::is_directory(fs::symlink_status(target, ec));
    if (!mergeFolders) {
        fs::rename(src, target, ec);
        if (!ec) return true;
        // Within one file system, rename replaces an existing target file atomically. Only a
        // cross-device error falls through to copying, and the source is removed only after the
        // whole copy succeeded.
        if (ec != std::errc::cross_device_link) return false;
    }
    // Another file system, or a folder merged into an existing one.
    return CopyTree(src, target) && platform::RemoveTree(src.native());
}

bool DeleteFiles(const std::wstring& path) {
    if (path.empty()) return false;
    return platform::RemoveTree(Native(path));
}

}  // namespace ShareCode
