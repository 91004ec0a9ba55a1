/*
 * Builds a throwaway settings profile. The constructor makes a unique temporary folder and, only
 * when that succeeds, points HOME and the XDG config, data and cache folders into it and adds a
 * Desktop folder. An offscreen run also gets a private runtime folder and the offscreen platform,
 * configured from a written one-screen file. The destructor deletes the folder unless Keep() was
 * called.
 */
#include "tools/ui_tryout/tryout_profile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tryout {

namespace {

namespace fs = std::filesystem;

// One screen large enough for the main window and its dialogs.
constexpr char kOffscreenScreens[] =
    R"({"screens": [{"name": "tryout", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

// Creates the folder first, ignoring failure, then overwrites any value the variable already had.
void SetFolder(const char* variable, const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    setenv(variable, folder.c_str(), 1);
}

}  // namespace

TryoutProfile::TryoutProfile(bool interactive) {
    std::string pattern = (fs::temp_directory_path() / "ui_tryout-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure m_path stays empty, so IsReady() is false
    // and no variable is set.
    if (!mkdtemp(pattern.data())) return;
    m_path = pattern;

    if (interactive) {
        // The display's authority is found through HOME unless named.
        const char* home = std::getenv("HOME");
        // This has to happen before HOME is redirected below, while HOME still names the user's
        // real folder.
        if (!std::getenv("XAUTHORITY") && home) {
            const fs::path authority = fs::path(home) / ".Xauthority";
            std::error_code missing;
            if (fs::exists(authority, missing)) setenv("XAUTHORITY", authority.c_str(), 1);
        }
    } else {
        const fs::path runtime = m_path / "run";
        std::error_code ignored;
        fs::create_directory(runtime, ignored);
        // Qt expects its runtime folder to be private to the user, hence mode 0700.
        chmod(runtime.c_str(), 0700);  // as Qt asks of it
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const fs::path screens = m_path / "screens.json";
        std::ofstream(screens) << kOffscreenScreens;
        // The offscreen platform reads its screen layout from the file just written.
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    }
    SetFolder("HOME", m_path / "home");
    SetFolder("XDG_CONFIG_HOME", m_path / "home" / ".config");
    SetFolder("XDG_DATA_HOME", m_path / "home" / ".local" / "share");
    SetFolder("XDG_CACHE_HOME", m_path / "home" / ".cache");
    // The program's default output folder goes on the desktop.
    std::error_code ignored;
    fs::create_directories(m_path / "home" / "Desktop", ignored);
    unsetenv("XDG_DESKTOP_DIR");
}

TryoutProfile::~TryoutProfile() {
    if (m_path.empty() || m_keep) return;
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

}  // namespace tryout
