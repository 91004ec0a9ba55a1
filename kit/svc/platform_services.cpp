/*
 * Keeps one installed pointer per platform service in a single function-local record and hands out
 * either that pointer or a static default object. The setters swap the slot and return the
 * previous pointer, and that is null whenever the default was serving. The default message box
 * shows the kit's own box, and every other default answers empty, false or unavailable. The
 * combined get and set also cover the clipboard, which is reached only through SetClipboard.
 */
#include "kit/svc/platform_services.h"

#include <cwctype>

#include "kit/svc/clipboard.h"
#include "kit/svc/message_box.h"

namespace kit {
namespace {

class KitMessageBoxService final : public IMessageBoxService {
public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
             UINT type) override {
        // Narrows the box's INT_PTR result to int; the button ids and 0 fit.
        return static_cast<int>(ShowKitMessageBox(owner, text, caption, type));
    }
};

class NoFileDialogs final : public IFileDialogs {
public:
    std::vector<std::wstring> OpenFiles(HWND, const FileFilterList&, bool,
                                        const std::wstring&) override {
        return {};
    }
    std::vector<std::wstring> OpenFolders(HWND, bool, const std::wstring&) override { return {}; }
};

class NoTrayIcon final : public ITrayIcon {
public:
    bool IsAvailable() const override { return false; }
    void SetIcon(const IBitmap*) override {}
    void SetToolTip(const std::wstring&) override {}
    void SetNotify(HWND, UINT, UINT) override {}
    bool Show() override { return false; }
    void Hide() override {}
    bool IsVisible() const override { return false; }
};

class NoTrayIcons final : public ITrayIconFactory {
public:
    bool IsAvailable() const override { return false; }
    // Returns a real object even though the tray is unavailable, so callers can rely on a non-null
    // icon.
    std::unique_ptr<ITrayIcon> CreateTrayIcon() override { return std::make_unique<NoTrayIcon>(); }
};

class NoShell final : public IShellOpen {
public:
    bool OpenUrl(const std::wstring&) override { return false; }
    bool OpenFolder(const std::wstring&) override { return false; }
    bool RevealFile(const std::wstring&) override { return false; }
};

struct Installed {
    IMessageBoxService* messageBox = nullptr;
    IFileDialogs* fileDialogs = nullptr;
    ITrayIconFactory* trayIcons = nullptr;
    IShellOpen* shell = nullptr;
};

Installed& Current() {
    // Created on first use. All slots start null, so every getter serves its default until
    // something is installed.
    static Installed installed;
    return installed;
}

template <typename T>
T* Exchange(T*& slot, T* value) {
    // The old value is read before the write, so installing the same pointer again returns that
    // pointer.
    T* previous = slot;
    slot = value;
    return previous;
}

}  // namespace

bool IsOpenableUrl(const std::wstring& url) {
    std::wstring lower;
    lower.reserve(url.size());
    // Lower-cases a copy and rejects the whole address on any character below 0x20 or equal to
    // 0x7F.
    for (const wchar_t c : url) {
        if (c < 0x20 || c == 0x7F) return false;
        lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    }
    for (const std::wstring_view scheme : {L"http://", L"https://", L"mailto:"}) {
        if (lower.size() > scheme.size() && lower.compare(0, scheme.size(), scheme) == 0) {
            return true;
        }
    }
    return false;
}

IMessageBoxService& GetMessageBoxService() {
    // Built on the first call and returned only while no service is installed.
    static KitMessageBoxService fallback;
    return Current().messageBox ? *Current().messageBox : fallback;
}

IFileDialogs& GetFileDialogs() {
    static NoFileDialogs fallback;
    return Current().fileDialogs ? *Current().fileDialogs : fallback;
}

ITrayIconFactory& GetTrayIconFactory() {
    static NoTrayIcons fallback;
    return Current().trayIcons ? *Current().trayIcons : fallback;
}

IShellOpen& GetShellOpen() {
    static NoShell fallback;
    return Current().shell ? *Current().shell : fallback;
}

IMessageBoxService* SetMessageBoxService(IMessageBoxService* service) {
    return Exchange(Current().messageBox, service);
}

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
    return Exchange(Current().fileDialogs, dialogs);
}

ITrayIconFactory* SetTrayIconFactory(ITrayIconFactory* factory) {
    return Exchange(Current().trayIcons, factory);
}

IShellOpen* SetShellOpen(IShellOpen* shell) {
    return Exchange(Current().shell, shell);
}

SPlatformServices GetPlatformServices() {
    SPlatformServices services;
    // The clipboard has only a setter here, so it is read by swapping in null and putting the old
    // one straight back.
    IClipboard* clipboard = SetClipboard(nullptr);
    SetClipboard(clipboard);
    services.clipboard = clipboard;
    // Copies the raw slots, with null for a default and not the fallback objects, so passing the
    // result to SetPlatformServices restores the same state.
    services.messageBox = Current().messageBox;
    services.fileDialogs = Current().fileDialogs;
    services.trayIcons = Current().trayIcons;
    services.shell = Current().shell;
    return services;
}

SPlatformServices SetPlatformServices(const SPlatformServices& services) {
    SPlatformServices previous;
    // Every member is installed, and a null member puts that service back to its default.
    previous.clipboard = SetClipboard(services.clipboard);
    previous.messageBox = SetMessageBoxService(services.messageBox);
    previous.fileDialogs = SetFileDialogs(services.fileDialogs);
    previous.trayIcons = SetTrayIconFactory(services.trayIcons);
    previous.shell = SetShellOpen(services.shell);
    return previous;
}

}  // namespace kit
