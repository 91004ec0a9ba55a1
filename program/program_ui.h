#pragma once

// The kit application as the program runs it: every control, the program's
// resources with their named ids and UI definition, tooltips, the English
// packs, the global UI definitions and, on request, the windows' icon. Made
// after the QApplication and the Qt backend; undone in the reverse order.
//
//   kit::qt::QtBackend backend;
//   ProgramUi ui(backend, kProgramHostClass);
//   CMainDlg main(configPath, seams);
//   ui.App().Run(main.GetHwnd());

#include <functional>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/res/res_provider.h"
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"

namespace kit {
class ToolTipFactory;
namespace qt {
class QtBackend;
}
}  // namespace kit

// The class name of the program's host windows (the single-instance raise
// finds the main window by it).
inline constexpr wchar_t kProgramHostClass[] = L"MainClsFHVIDEOCOMPRESSOR";

class ProgramUi {
public:
    // `startWebEngine` runs at its place among the control registrations.
    ProgramUi(kit::qt::QtBackend& backend, const wchar_t* hostClass,
              const std::function<void()>& startWebEngine = {});
    ~ProgramUi();
    ProgramUi(const ProgramUi&) = delete;
    ProgramUi& operator=(const ProgramUi&) = delete;

    kit::SApplication& App() { return *m_app; }
    // The program's logo as every window's icon, drawn at the sizes window
    // managers ask for: the program sets it once its window has painted.
    void SetWindowIcon();

private:
    std::unique_ptr<kit::SApplication> m_app;
    kit::SAutoRefPtr<kit::ToolTipFactory> m_tooltips;
    kit::SAutoRefPtr<kit::IResProvider> m_provider;
    std::unique_ptr<ProgramTranslation> m_translation;
    GlobalUiDefs m_defs;
};
