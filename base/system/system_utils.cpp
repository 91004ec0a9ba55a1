/*
 * Implements the system services with desktop entry files and POSIX calls. Shortcuts and start-up
 * entries are filled into a DesktopEntry, formatted, and written with ReplaceFileAtomically, and
 * IsAutoRun reads an entry back with ParseDesktopEntry. CreateShortcut uses CreateFolderPath and
 * RemoveFileSpec, and the autostart folder comes from CSysSpecialFolder::GetStartup. The version,
 * Direct3D, privilege and shutdown calls return fixed values.
 */
#include "base/system/system_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/files/atomic_file.h"
#include "base/system/desktop_entry.h"
#include "base/system/sys_info.h"
#include "base/system/system_folders.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

// Keeps the program first and each argument as its own element, so nothing is quoted or split
// here: "prog" with {"-a", "b c"} gives three items.
std::vector<std::string> ToUtf8(const std::wstring& first, const std::vector<std::wstring>& rest) {
    std::vector<std::string> out;
    out.push_back(platform::WideToUtf8(first));
    for (const std::wstring& item : rest) {
        out.push_back(platform::WideToUtf8(item));
    }
    return out;
}

// The two-character wstring puts NUL in the search set, which a plain literal would end at.
// Rejecting slashes, "." and ".." keeps the entry file inside the autostart folder.
bool IsPlainName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
}

// GetStartup's folder ends with "/", so "app" gives ".../autostart/app.desktop". An empty folder
// gives an empty path, which callers treat as failure.
std::string AutostartFile(const std::wstring& name) {
    const std::wstring folder = CSysSpecialFolder::GetStartup();
    return folder.empty() ? std::string() : platform::WideToUtf8(folder + name + L".desktop");
}

}  // namespace

const WindowsVersion& GetWindowsVersion() {
    // The lambda runs once, on the first call, under the language's guarantee for static
    // initialisation. When GetOSVersionInfo fails, every field stays zero. Revision is never
    // filled.
    static const WindowsVersion version = [] {
        WindowsVersion v;
        OsVersionInfo info;
        if (CSysInfo::GetOSVersionInfo(info)) {
            v.major = info.majorVersion;
            v.minor = info.minorVersion;
            v.build = info.buildNumber;
        }
        return v;
    }();
    return version;
}

WindowsVersion GetFileVersion(const std::wstring& path) {
    (void)path;
    return {};
}

bool FindD3DCompiler() {
    return false;
}

bool CanUseD3DCompiler() {
    return false;
}

bool CreateShortcut(const std::wstring& shortcutPath, const std::wstring& target,
                    const std::vector<std::wstring>& arguments, const std::wstring& description,
                    const std::wstring& iconPath, int iconIndex) {
    (void)iconIndex;
    if (shortcutPath.empty() || target.empty()) {
        return false;
    }
    // A bare file name gives an empty folder. That folder is not created, and the working folder
    // is left empty.
    const std::wstring folder = RemoveFileSpec(shortcutPath);
    if (!folder.empty() && !CreateFolderPath(folder)) {
        return false;
    }
    DesktopEntry entry;
    // The entry's name is the file name without its extension, so "/x/Video.desktop" gives
    // "Video".
    entry.name = std::filesystem::path(platform::WideToUtf8(shortcutPath)).stem().string();
    entry.command = ToUtf8(target, arguments);
    entry.workingFolder = platform::WideToUtf8(folder);
    entry.icon = platform::WideToUtf8(iconPath);
    entry.comment = platform::WideToUtf8(description);
    const std::string path = platform::WideToUtf8(shortcutPath);
    if (!ReplaceFileAtomically(path, FormatDesktopEntry(entry))) {
        return false;
    }
    // File managers launch only entries marked executable.
    ::chmod(path.c_str(), 0755);
    return true;
}

bool CreateFolderPath(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    const std::filesystem::path folder(platform::WideToUtf8(path));
    std::error_code error;
    // The error of create_directories is only collected. The result comes from is_directory, so an
    // existing folder counts as success and an existing file counts as failure.
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

// "/a//b/" first loses its trailing "/", and the erase at the last slash leaves "/a/". The second
// trim then gives "/a". "/" stays "/", and "a/" gives "".
std::wstring RemoveFileSpec(const std::wstring& path) {
    std::wstring out = path;
    while (out.size() > 1 && out.back() == L'/') {
        out.pop_back();
    }
    const size_t slash = out.rfind(L'/');
    if (slash == std::wstring::npos) {
        return {};
    }
    if (slash == 0) {
        return L"/";
    }
    out.erase(slash);
    while (out.size() > 1 && out.back() == L'/') {
        out.pop_back();
    }
    return out;
}

bool SetAutoRun(bool enable, const std::wstring& name, const std::vector<std::wstring>& command) {
    if (!IsPlainName(name) || command.empty() || command.front().empty()) {
        return false;
    }
    const std::string file = AutostartFile(name);
    if (file.empty()) {
        return false;
    }
    if (!enable) {
        // errno is read only after unlink has failed. An entry that is already gone counts as
        // removed.
        return ::unlink(file.c_str()) == 0 || errno == ENOENT;
    }
    if (!CreateFolderPath(CSysSpecialFolder::GetStartup())) {
        return false;
    }
    DesktopEntry entry;
    entry.name = platform::WideToUtf8(name);
    entry.command = ToUtf8(command.front(), {command.begin() + 1, command.end()});
    entry.autostart = true;
    return ReplaceFileAtomically(file, FormatDesktopEntry(entry));
}

bool IsAutoRun(const std::wstring& name) {
    if (!IsPlainName(name)) {
        return false;
    }
    const std::string file = AutostartFile(name);
    std::string text;
    // A desktop entry is a few lines.
    constexpr size_t kMaxEntryBytes = 64 * 1024;
    if (file.empty() || !ReadWholeFile(file, text, kMaxEntryBytes)) {
        return false;
    }
    // The values are compared as exact text, so "Hidden=True" does not switch the entry off. With
    // neither key present, an existing entry counts as enabled.
    const auto keys = ParseDesktopEntry(text);
    if (keys.empty()) {
        return false;
    }
    const auto hidden = keys.find("Hidden");
    const auto enabled = keys.find("X-GNOME-Autostart-enabled");
    return !(hidden != keys.end() && hidden->second == "true") &&
           !(enabled != keys.end() && enabled->second == "false");
}

bool EnablePrivilege(const std::wstring& name) {
    (void)name;
    return false;
}

int ExitSystem(int mode, bool force) {
    (void)mode;
    (void)force;
    return 0;
}

}  // namespace ShareCode
