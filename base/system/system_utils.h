#pragma once

// System services: the system's version, shortcut and start-up entries (as
// desktop entry files), folder creation and the shutdown request. Nothing
// here throws or shows anything.

#include <cstdint>
#include <string>
#include <vector>

namespace ShareCode {

struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;
};

// The kernel's version ("6.1.0-18-amd64" gives 6, 1, 0, 0), read once.
const WindowsVersion& GetWindowsVersion();
// Executables here carry no version resource: all zero.
WindowsVersion GetFileVersion(const std::wstring& path);
// There is no Direct3D shader compiler: both false.
bool FindD3DCompiler();
bool CanUseD3DCompiler();

// Writes a desktop entry at `shortcutPath` that starts the target with the
// arguments (each one reaches it unchanged) in the shortcut's own folder,
// which is created when missing. The icon index has no meaning here. The
// file is replaced atomically.
bool CreateShortcut(const std::wstring& shortcutPath, const std::wstring& target,
                    const std::vector<std::wstring>& arguments, const std::wstring& description,
                    const std::wstring& iconPath, int iconIndex);

// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateFolderPath(const std::wstring& path);

// The path without its last component: "/a/b/c" gives "/a/b", "/a" gives "/",
// "name" gives "". The root stays the root; no length limit.
std::wstring RemoveFileSpec(const std::wstring& path);

// Adds or removes the start-up entry "<name>.desktop" in the user's autostart
// folder; the entry runs the command (program and arguments). An empty name or
// command, or a name that is not a plain file name, gives false. True only
// when the entry was written, or is gone.
bool SetAutoRun(bool enable, const std::wstring& name, const std::vector<std::wstring>& command);
// The entry exists and is not switched off (Hidden, or the enabled key false).
bool IsAutoRun(const std::wstring& name);

// There are no privileges to switch on here: false, and nothing changes.
bool EnablePrivilege(const std::wstring& name);
// Log-off, shut-down and restart (modes 0 to 2) are not offered: the request
// does nothing and gives 0, as does any other mode.
int ExitSystem(int mode, bool force);

}  // namespace ShareCode
