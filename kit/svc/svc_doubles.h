#pragma once

// Stand-ins for the platform services in tests of the program: each records
// what it was asked and answers from a script at once, never blocking and
// never showing anything. Install them with SScopedPlatformServices.
//
//   kit::SScriptedMessageBoxes boxes;
//   kit::SScopedPlatformServices scope({.messageBox = &boxes});
//   boxes.Answer(kit::IDNO);
//   ... code under test asks a question ...
//   EXPECT_EQ(boxes.calls.at(0).caption, L"Tips");

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kit/svc/platform_services.h"

namespace kit {

class SScriptedMessageBoxes : public IMessageBoxService {
public:
    struct Call {
        HWND owner;
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    std::vector<Call> calls;

    // The next answers, in order. Without one left a box answers the id of
    // its default button, as Enter would.
    void Answer(int id) { m_answers.push_back(id); }
    int Show(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;

private:
    std::deque<int> m_answers;
};

class SScriptedFileDialogs : public IFileDialogs {
public:
    struct Call {
        bool folders;  // OpenFolders, else OpenFiles
        HWND owner;
        FileFilterList filters;
        bool multiSelect;
        std::wstring startFolder;
    };
    std::vector<Call> calls;

    // The next answers of either picker, in order; none left: cancelled.
    void Answer(std::vector<std::wstring> paths) { m_answers.push_back(std::move(paths)); }
    std::vector<std::wstring> OpenFiles(HWND owner, const FileFilterList& filters, bool multiSelect,
                                        const std::wstring& startFolder) override;
    std::vector<std::wstring> OpenFolders(HWND owner, bool multiSelect,
                                          const std::wstring& startFolder) override;

private:
    std::deque<std::vector<std::wstring>> m_answers;
};

class SRecordingTrayIcons : public ITrayIconFactory {
public:
    // What an icon was told, readable after the icon is gone.
    struct State {
        bool visible = false;
        bool destroyed = false;
        CSize iconSize;  // 0 x 0 without a picture
        std::wstring tip;
        HWND owner = nullptr;
        UINT message = 0;
        UINT id = 0;
        int shows = 0;
    };

    explicit SRecordingTrayIcons(bool available = true) : m_available(available) {}
    bool IsAvailable() const override { return m_available; }
    std::unique_ptr<ITrayIcon> CreateTrayIcon() override;

    const std::vector<std::shared_ptr<State>>& Icons() const { return m_icons; }
    // The user acting on icon `index` (kTrayLeftClick, ...): posts the
    // icon's message to its owner as the real one does. False when the icon
    // is gone, hidden or has no owner.
    bool Simulate(size_t index, LPARAM what) const;

private:
    bool m_available;
    std::vector<std::shared_ptr<State>> m_icons;
};

class SRecordingShell : public IShellOpen {
public:
    struct Call {
        enum class Kind { Url, Folder, Reveal } kind;
        std::wstring target;
        bool accepted;
    };
    std::vector<Call> calls;
    // What opening an allowed target answers (the launch succeeding).
    bool launchSucceeds = true;

    // Refuses what the real one refuses (IsOpenableUrl).
    bool OpenUrl(const std::wstring& url) override;
    bool OpenFolder(const std::wstring& folder) override;
    bool RevealFile(const std::wstring& path) override;
};

}  // namespace kit
