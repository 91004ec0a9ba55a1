#pragma once

// The platform services the program reaches through the kit: message
// boxes, file and folder pickers, the tray icon, opening links and folders
// in the desktop's programs, and the clipboard (clipboard.h). Each is a
// small interface; one of each is installed at a time. Without an
// installed one a default serves that shows nothing: pickers answer
// "cancelled", the shell refuses, the tray is unavailable, and the message
// box is the kit's own SMessageBox. The Qt backend installs its
// implementations at start-up (kit/qt/svc/); tests install recording ones
// (svc_doubles.h). UI thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/geometry.h"

namespace kit {

class IBitmap;
class IClipboard;

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Shows a box modal to `owner` (a host or null) with the MB_* type
    // (message_box.h) and returns the id of the button that ended it; 0 when
    // no box could be shown.
    virtual int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
                     UINT type) = 0;
};

// Type filters of a file picker: (display name, patterns), the patterns
// joined by ";" ("*.mp4;*.mkv").
using FileFilterList = std::vector<std::pair<std::wstring, std::wstring>>;

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Existing files chosen by the user, in the picker's order; empty when
    // cancelled. No filters: every file. `startFolder` is used when it is
    // an existing folder. The owner is disabled while the picker is open.
    virtual std::vector<std::wstring> OpenFiles(HWND owner, const FileFilterList& filters,
                                                bool multiSelect,
                                                const std::wstring& startFolder) = 0;
    // Existing folders chosen; empty when cancelled.
    virtual std::vector<std::wstring> OpenFolders(HWND owner, bool multiSelect,
                                                  const std::wstring& startFolder) = 0;
};

// What the tray icon reports to its owner: the owner's window gets the
// program's message with wParam = the icon id and lParam = one of these
// (the mouse messages of the Windows tray).
inline constexpr LPARAM kTrayLeftClick = WM_LBUTTONDOWN;
inline constexpr LPARAM kTrayDoubleClick = WM_LBUTTONDBLCLK;
inline constexpr LPARAM kTrayContextMenu = WM_RBUTTONDOWN;

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Whether the desktop shows tray icons at all. Without one every call
    // below still records its value and Show answers false.
    virtual bool IsAvailable() const = 0;
    // The picture (copied; null or empty clears it).
    virtual void SetIcon(const IBitmap* icon) = 0;
    virtual void SetToolTip(const std::wstring& tip) = 0;
    // Where clicks are posted: `message` to `owner` with wParam `id`.
    virtual void SetNotify(HWND owner, UINT message, UINT id) = 0;
    // True when the icon is shown now.
    virtual bool Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

class ITrayIconFactory {
public:
    virtual ~ITrayIconFactory() = default;
    virtual bool IsAvailable() const = 0;
    // A new icon, hidden; never null.
    virtual std::unique_ptr<ITrayIcon> CreateTrayIcon() = 0;
};

class IShellOpen {
public:
    virtual ~IShellOpen() = default;
    // Opens an http, https or mailto address in the user's programs; any
    // other scheme (file, javascript, a program path...) is refused: false.
    virtual bool OpenUrl(const std::wstring& url) = 0;
    // Shows an existing folder in the file manager.
    virtual bool OpenFolder(const std::wstring& folder) = 0;
    // Shows the folder of an existing file (the file selected where the
    // file manager offers that cheaply).
    virtual bool RevealFile(const std::wstring& path) = 0;
};

// Whether a web address may go to the browser: http, https or mailto
// (case-insensitive) with something after the scheme, no control characters.
bool IsOpenableUrl(const std::wstring& url);

// The installed services; never null (the defaults above when none is).
IMessageBoxService& GetMessageBoxService();
IFileDialogs& GetFileDialogs();
ITrayIconFactory& GetTrayIconFactory();
IShellOpen& GetShellOpen();

// Installs one (null: the default) and returns the previous one, null when
// that was the default. The caller keeps it alive while installed.
IMessageBoxService* SetMessageBoxService(IMessageBoxService* service);
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);
ITrayIconFactory* SetTrayIconFactory(ITrayIconFactory* factory);
IShellOpen* SetShellOpen(IShellOpen* shell);

// All of them at once; null members are the defaults.
struct SPlatformServices {
    IClipboard* clipboard = nullptr;
    IMessageBoxService* messageBox = nullptr;
    IFileDialogs* fileDialogs = nullptr;
    ITrayIconFactory* trayIcons = nullptr;
    IShellOpen* shell = nullptr;
};
SPlatformServices GetPlatformServices();
// Installs every member and returns what was installed before.
SPlatformServices SetPlatformServices(const SPlatformServices& services);

// Installs a set while it lives and puts the previous one back.
class SScopedPlatformServices {
public:
    explicit SScopedPlatformServices(const SPlatformServices& services)
        : m_previous(SetPlatformServices(services)) {}
    ~SScopedPlatformServices() { SetPlatformServices(m_previous); }
    SScopedPlatformServices(const SScopedPlatformServices&) = delete;
    SScopedPlatformServices& operator=(const SScopedPlatformServices&) = delete;

private:
    SPlatformServices m_previous;
};

}  // namespace kit
