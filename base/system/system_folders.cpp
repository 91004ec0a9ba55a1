/*
 * Maps Windows-style special folder ids and queries to their XDG counterparts: the user-dirs
 * entries, the data, config and runtime homes, or home subfolders. Ids with no counterpart give an
 * empty string. Folder turns a UTF-8 path into the wide form, keeping empty as empty so that
 * callers can tell a folder is missing. The program's own data folder is created on demand,
 * private to the user. Its runtime folder holds CSingleExe's lock and socket files.
 */
#include "base/system/system_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/files/path_helpers.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"

namespace ShareCode {

namespace {

std::wstring Folder(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::wstring out = platform::Utf8ToWide(path);
    // Empty paths return before this point, so an unknown folder never becomes a bare separator.
    AddBackslash(out);
    return out;
}

std::string HomeChild(const char* name) {
    const std::string home = platform::HomeDir();
    if (home.empty()) {
        return {};
    }
    // A home of "/" gives "/Desktop" rather than "//Desktop".
    return (home == "/" ? std::string() : home) + "/" + name;
}

// The xdg-user-dirs folder of `key`, else ~/<fallback>.
std::string UserDir(std::string_view key, const char* fallback) {
    const std::string named = platform::XdgUserDir(key);
    return named.empty() ? HomeChild(fallback) : named;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its missing parents, each new one with `mode`.
bool MakeFolders(const std::string& path, mode_t mode) {
    // An empty path fails, and an existing folder succeeds without any call to mkdir.
    if (path.empty() || IsFolder(path)) {
        return !path.empty();
    }
    const size_t slash = path.find_last_of('/');
    // Parents are made first, recursively. The `slash > 0` test stops at the root: for "/a/b" the
    // recursion reaches "/a", which has no parent to make.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) {
        return false;
    }
    // EEXIST still counts as success when a folder is there, for example one made by another
    // process between the check and mkdir.
    return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsFolder(path));
}

// The program's folder in the data folder, private to the user.
bool MakePrivateProgramFolder(const std::string& dataHome) {
    // The data folder's own new levels are private too (as the XDG
    // convention asks).
    if (!MakeFolders(dataHome, 0700)) {
        // The program folder's parent cannot be made, so the program folder cannot be made either.
        return false;
    }
    const std::string path = dataHome + "/" + platform::WideToUtf8(kProgramFolderName);
    // EEXIST is accepted here, and the lstat below decides whether what exists is usable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symlink in place of the folder fails the directory test
    // and is refused.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // The mode is tightened only on a folder this user owns that grants group or other bits; a
    // foreign folder is left as found.
    if (info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
        ::chmod(path.c_str(), 0700);
    }
    return true;
}

}  // namespace

std::wstring CSysSpecialFolder::GetSpecialFolder(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
            return GetDesktop();
        case CSIDL_DESKTOPDIRECTORY:
            return GetDesktopDir();
        case CSIDL_PROGRAMS:
            return GetPrograms();
        case CSIDL_PERSONAL:
            return GetDocuments();
        case CSIDL_STARTUP:
            return GetStartup();
        case CSIDL_MYMUSIC:
            return GetMusic();
        case CSIDL_MYVIDEO:
            return GetVideos();
        case CSIDL_MYPICTURES:
            return GetPictures();
        case CSIDL_FONTS:
            return GetFonts();
        case CSIDL_COMMON_PROGRAMS:
            return GetCommonPrograms();
        case CSIDL_APPDATA:
            return GetAppData();
        case CSIDL_LOCAL_APPDATA:
            // Local app data is the data home itself, without creating the program folder as the
            // common app data case does.
            return Folder(platform::XdgDataHome());
        case CSIDL_COMMON_APPDATA:
            return GetCommonAppData();
        case CSIDL_PROFILE:
            return GetProfile();
        default:
            return {};  // Windows, favourites, recent, common desktop, program files
    }
}

std::wstring CSysSpecialFolder::GetStartup() {
    const std::string config = platform::XdgConfigHome();
    return config.empty() ? std::wstring() : Folder(config + "/autostart");
}

std::wstring CSysSpecialFolder::GetWindowsDir() {
    return {};
}

std::wstring CSysSpecialFolder::GetProfile() {
    return Folder(platform::HomeDir());
}

std::wstring CSysSpecialFolder::GetDocuments() {
    return Folder(UserDir("DOCUMENTS", "Documents"));
}

std::wstring CSysSpecialFolder::GetVideos() {
    return Folder(UserDir("VIDEOS", "Videos"));
}

std::wstring CSysSpecialFolder::GetPictures() {
    return Folder(UserDir("PICTURES", "Pictures"));
}

std::wstring CSysSpecialFolder::GetMusic() {
    return Folder(UserDir("MUSIC", "Music"));
}

std::wstring CSysSpecialFolder::GetFonts() {
    const std::string data = platform::XdgDataHome();
    return data.empty() ? std::wstring() : Folder(data + "/fonts");
}

std::wstring CSysSpecialFolder::GetFavorites() {
    return {};
}

std::wstring CSysSpecialFolder::GetCommonDesktop() {
    return {};
}

std::wstring CSysSpecialFolder::GetDesktopDir() {
    const std::string named = platform::XdgUserDir("DESKTOP");
    if (!named.empty()) {
        return Folder(named);
    }
    const std::string desktop = HomeChild("Desktop");
    // The ~/Desktop fallback is used only when it exists; otherwise the home folder stands in for
    // the desktop.
    if (!desktop.empty() && IsFolder(desktop)) {
        return Folder(desktop);
    }
    return Folder(platform::HomeDir());
}

std::wstring CSysSpecialFolder::GetDesktop() {
    return GetDesktopDir();
}

std::wstring CSysSpecialFolder::GetRecent() {
    return {};
}

std::wstring CSysSpecialFolder::GetPrograms() {
    const std::string data = platform::XdgDataHome();
    return data.empty() ? std::wstring() : Folder(data + "/applications");
}

std::wstring CSysSpecialFolder::GetCommonPrograms() {
    return L"/usr/share/applications/";
}

std::wstring CSysSpecialFolder::GetCommonAppData() {
    const std::string data = platform::XdgDataHome();
    if (data.empty()) {
        return {};
    }
    // The program folder is made as a side effect, and its failure is ignored here: the data home
    // is returned either way.
    MakePrivateProgramFolder(data);
    return Folder(data);
}

std::wstring CSysSpecialFolder::GetProgramFiles() {
    return {};
}

std::wstring CSysSpecialFolder::GetAppData() {
    return Folder(platform::XdgConfigHome());
}

std::wstring CSysSpecialFolder::GetDownloads() {
    // Unlike the other user folders, this path is converted directly rather than through Folder.
    return platform::Utf8ToWide(UserDir("DOWNLOAD", "Downloads"));
}

std::wstring GetProgramDataDir() {
    const std::string data = platform::XdgDataHome();
    // Gives empty when the private folder cannot be made, rather than naming a folder that does
    // not exist.
    if (data.empty() || !MakePrivateProgramFolder(data)) {
        return {};
    }
    return Folder(data + "/" + platform::WideToUtf8(kProgramFolderName));
}

std::wstring GetProgramRuntimeDir() {
    const std::string runtime = platform::XdgRuntimeDir();
    // The runtime home is used as is, without the program folder name; only when it is unset does
    // the private data folder stand in.
    return runtime.empty() ? GetProgramDataDir() : Folder(runtime);
}

}  // namespace ShareCode
