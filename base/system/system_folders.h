#pragma once

// The user's special folders, after the XDG conventions. Folder results end
// with "/" (GetDownloads excepted); a folder the system has no equivalent for
// gives an empty text. A folder may be named before it exists (a fresh
// account has no Videos folder yet); callers create what they write to.

#include <string>

namespace ShareCode {

// The program's own folder in the application-data folder.
inline constexpr wchar_t kProgramFolderName[] = L"FHVideoCompressor";

// Folder ids as the Windows shell numbers them.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FAVORITES = 0x0006;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_RECENT = 0x0008;
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;

class CSysSpecialFolder {
public:
    virtual ~CSysSpecialFolder() = default;

    // The folder of the id, or empty for an id without an equivalent.
    static std::wstring GetSpecialFolder(int csidl);

    static std::wstring GetStartup();        // ~/.config/autostart/
    static std::wstring GetWindowsDir();     // none
    static std::wstring GetProfile();        // the home folder
    static std::wstring GetDocuments();      // XDG_DOCUMENTS_DIR, else ~/Documents
    static std::wstring GetVideos();         // XDG_VIDEOS_DIR, else ~/Videos
    static std::wstring GetPictures();       // XDG_PICTURES_DIR, else ~/Pictures
    static std::wstring GetMusic();          // XDG_MUSIC_DIR, else ~/Music
    static std::wstring GetFonts();          // ~/.local/share/fonts/
    static std::wstring GetFavorites();      // none
    static std::wstring GetCommonDesktop();  // none
    // XDG_DESKTOP_DIR, else ~/Desktop when it exists, else the home folder.
    static std::wstring GetDesktopDir();
    static std::wstring GetDesktop();
    static std::wstring GetRecent();          // none
    static std::wstring GetPrograms();        // ~/.local/share/applications/
    static std::wstring GetCommonPrograms();  // /usr/share/applications/
    // The per-user data folder, $XDG_DATA_HOME or ~/.local/share. The
    // program's folder in it (kProgramFolderName) is made private (mode
    // 0700) here, as it holds cookies and settings: the caller appends the
    // name and finds it ready.
    static std::wstring GetCommonAppData();
    static std::wstring GetProgramFiles();  // none
    static std::wstring GetAppData();       // $XDG_CONFIG_HOME or ~/.config
    // XDG_DOWNLOAD_DIR, else ~/Downloads; no trailing "/".
    static std::wstring GetDownloads();
};

// GetCommonAppData() + kProgramFolderName + "/", created with mode 0700 (an
// existing one of this user is made 0700). Empty when it cannot be made.
std::wstring GetProgramDataDir();

// The folder for the program's sockets and lock files: $XDG_RUNTIME_DIR when
// it is a private folder of this user, else GetProgramDataDir(). With a
// trailing "/"; empty when neither exists.
std::wstring GetProgramRuntimeDir();

}  // namespace ShareCode
