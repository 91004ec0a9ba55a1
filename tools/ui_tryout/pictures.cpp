/*
 * Saves numbered PNG pictures of the main window and, when a dialog is given, the dialog in front.
 * Take numbers each call, and Save writes and names one file.
 */
#include "tools/ui_tryout/pictures.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kit/host/shost_wnd.h"
#include "tests/kit/qt/qt_test_support.h"

namespace tryout {

Pictures::Pictures(std::string dir) : m_dir(std::move(dir)) {
    if (m_dir.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(m_dir, error);
}

bool Pictures::Take(const std::string& step, const kit::SHostWnd& main, const kit::SHostWnd* dialog,
                    const std::string& dialogName) {
    // Without a folder there is nothing to save, and that counts as success.
    if (m_dir.empty()) return true;
    char number[16];
    // Each call takes the next number, at least two digits wide: the third call for step "level"
    // gives the base 03-level.
    std::snprintf(number, sizeof number, "%02d", ++m_count);
    const std::string base = std::string(number) + "-" + step;
    bool saved = Save(main, base);
    // Save runs before `saved` is read, so the dialog's picture (for example 03-level-settings) is
    // still tried when the main one failed.
    if (dialog) saved = Save(*dialog, base + "-" + dialogName) && saved;
    return saved;
}

bool Pictures::Save(const kit::SHostWnd& host, const std::string& name) {
    const std::string file = (std::filesystem::path(m_dir) / (name + ".png")).string();
    if (!kittest::qt::SaveHostPng(host.GetHwnd(), file)) {
        std::fprintf(stderr, "ui_tryout: could not save %s\n", file.c_str());
        return false;
    }
    std::fprintf(stderr, "png=%s\n", file.c_str());
    return true;
}

}  // namespace tryout
