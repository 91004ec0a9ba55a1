#pragma once

// The program's translation, set up once by the program and by the tools:
// the English packs ("lang:en" and "LANGGLOBAL:en") from the program's
// resources go into a translator manager, which the application (when one
// exists) answers layout texts from, and which the core's Tr() answers code
// texts from, on any thread. Undone when the object goes.
//
//   ProgramTranslation translation(&FhResources());
//
// Construct and destroy on the UI thread (or the only thread of a tool),
// after the application object when there is one.

#include "kit/app/translator.h"
#include "kit/res/embedded_files.h"

class ProgramTranslation {
public:
    explicit ProgramTranslation(kit::HINSTANCE resources);
    ~ProgramTranslation();
    ProgramTranslation(const ProgramTranslation&) = delete;
    ProgramTranslation& operator=(const ProgramTranslation&) = delete;

    // Both packs were found and installed.
    bool Loaded() const { return m_loaded; }
    kit::ITranslatorMgr& Manager() const { return *m_manager; }

private:
    kit::SAutoRefPtr<kit::ITranslatorMgr> m_manager;
    bool m_loaded = false;
    bool m_gaveToApp = false;
};
