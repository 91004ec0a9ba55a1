/*
 * Loads the crash-catcher shared library and obtains its interface. Both constructors store the
 * optional path, clear the three handles with Init and call Load at once. Load goes through Reset
 * to free any earlier module, picks the path, loads the library, looks up the export and calls it.
 * Each failed step writes a line through Report and returns false with the later fields still
 * null. GetInterface reads the outcome; the defaulted destructor never calls FreeLib.
 */
#include "base/system/crash_catcher_loader.h"

#include <unistd.h>

#include <utility>

#include "base/files/path_helpers.h"
#include "base/system/debug_sink.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

// A failure costs the crash reports, not the start: no box that would stop
// an unattended start; the texts go to the debug output.
void Report(const wchar_t* text, const std::string& reason) {
    std::wstring line = text;
    // An empty reason adds nothing, so the text ends up on a line of its own; the final line feed
    // is added here because DebugOutput adds none.
    if (!reason.empty()) {
        line += L"\n" + platform::Utf8ToWide(reason);
    }
    DebugOutput(line + L"\n");
}

}  // namespace

CDraveskDll::CDraveskDll() {
    // An empty m_path makes Load try the executable's folder first, then the bare library name.
    Init();
    Load();
}

CDraveskDll::CDraveskDll(std::string libraryPath) : m_path(std::move(libraryPath)) {
    Init();
    Load();
}

// Only forgets the pointers and never unloads; on a loaded module only Release or FreeLib frees
// it.
void CDraveskDll::Init() {
    m_module = nullptr;
    m_export = nullptr;
    m_interface = nullptr;
}

bool CDraveskDll::FreeLib() {
    if (m_module == nullptr) {
        return true;
    }
    // m_module is cleared whether or not unloading worked, so a second call returns true.
    const bool freed = platform::FreeLibrary(m_module);
    m_module = nullptr;
    return freed;
}

bool CDraveskDll::Release() {
    // Init then clears the export and interface, which pointed into the module just freed; Release
    // reports true whatever FreeLib gave.
    FreeLib();
    Init();
    return true;
}

bool CDraveskDll::Load() {
    if (!Reset()) {
        return false;
    }
    std::string path = m_path;
    if (path.empty()) {
        std::wstring folder;
        // The library name is appended to the folder with no separator added; that file is used
        // only if access finds it, otherwise the bare name goes to the system's library search.
        const std::string local =
            GetExeDir(folder) ? platform::WideToUtf8(folder) + kCrashCatcherLibrary : std::string();
        path = !local.empty() && ::access(local.c_str(), F_OK) == 0 ? local : kCrashCatcherLibrary;
    }
    m_module = platform::LoadLibrary(path);
    if (m_module == nullptr) {
        Report(L"the crash catcher library could not be loaded", platform::LastLibraryError());
        return false;
    }
    m_export = reinterpret_cast<dravesk::GetDumpCatchExport>(
        platform::GetProcAddress(m_module, dravesk::kDumpCatchExportName));
    if (m_export == nullptr) {
        Report(L"the crash catcher library has no entry point", platform::LastLibraryError());
        return false;
    }
    m_interface = m_export();
    if (m_interface == nullptr) {
        // A null from the export has no library error behind it, so only the text is reported.
        Report(L"the crash catcher library gave no interface", {});
        return false;
    }
    return true;
}

}  // namespace ShareCode
