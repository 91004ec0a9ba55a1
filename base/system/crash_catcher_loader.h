#pragma once

// Loads the crash-catcher library ("libdravesk.so" in the executable's
// folder, else wherever the system's library search finds it), looks up its
// export and keeps the interface it returns. A library that is missing or
// broken is reported on the debug output and the program goes on without
// crash reports. The library stays loaded until the process ends, so the
// crash handler it installed keeps working.

#include <string>

#include "extlibs/crash_catcher/dump_catch.h"
#include "platform/dynamic_library.h"

namespace ShareCode {

inline constexpr char kCrashCatcherLibrary[] = "libdravesk.so";

class CDraveskDll {
public:
    // Loads at once.
    CDraveskDll();
    // Loads the library at `libraryPath` instead.
    explicit CDraveskDll(std::string libraryPath);
    virtual ~CDraveskDll() = default;
    CDraveskDll(const CDraveskDll&) = delete;
    CDraveskDll& operator=(const CDraveskDll&) = delete;

    virtual bool Reset() { return Release(); }
    // Frees a library loaded before, then loads, looks up the export and
    // calls it; false (with a debug line) at the first step that fails.
    virtual bool Load();
    // True without a module; otherwise whether unloading worked.
    virtual bool FreeLib();
    virtual void Init();
    virtual bool Release();

    // Null after a failed load.
    dravesk::IBLLDumpCatchExport* GetInterface() const { return m_interface; }

private:
    std::string m_path;  // empty: the executable's folder, then the search path
    platform::HMODULE m_module = nullptr;
    dravesk::GetDumpCatchExport m_export = nullptr;
    dravesk::IBLLDumpCatchExport* m_interface = nullptr;
};

}  // namespace ShareCode
