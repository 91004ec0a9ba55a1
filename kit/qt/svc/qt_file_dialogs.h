#pragma once

// File and folder pickers through QFileDialog. The picker runs its own
// event loop (QFileDialog::exec, as desktop pickers do), so posted
// messages, timers and painting go on meanwhile; its owner host is
// disabled until it closes. The program's end closes it with nothing
// chosen, and after the end no picker opens (qt_modal_run.h).

#include <QStringList>

#include "kit/svc/platform_services.h"

namespace kit::qt {

class QtFileDialogs final : public IFileDialogs {
public:
    std::vector<std::wstring> OpenFiles(HWND owner, const FileFilterList& filters, bool multiSelect,
                                        const std::wstring& startFolder) override;
    // One folder: the picker has no multiple choice of folders.
    std::vector<std::wstring> OpenFolders(HWND owner, bool multiSelect,
                                          const std::wstring& startFolder) override;

    // The picker's filters, "name (*.mp4 *.MP4 *.mkv *.MKV)": patterns
    // joined by ";" become Qt's blank-separated list, each in lower and
    // upper case too (names compare case-insensitively, as the program's
    // types do). No filters: every file. The picker shows the names alone.
    static QStringList NameFilters(const FileFilterList& filters);
};

}  // namespace kit::qt
