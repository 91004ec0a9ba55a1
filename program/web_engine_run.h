#pragma once

// The program's web engine run: its start is arranged among the control
// registrations but kept off the way to the main window's first picture
// (StartWhenNeeded), and it is shut down when this object goes (after the
// application object, before Qt's own end). Without an engine web views stay
// empty and the program runs on.
//
// The engine's browser refuses to run as root with its sandbox on and ends
// the whole process; the program never switches the sandbox off itself, so
// as root it starts no engine unless the user did (QTWEBENGINE_DISABLE_SANDBOX,
// or "--no-sandbox" among the engine's flags: QTWEBENGINE_CHROMIUM_FLAGS or
// the program's arguments after "--webEngineArgs").
//
// UI thread only.

#include <string>
#include <vector>

class WebEngineRun {
public:
    explicit WebEngineRun(std::vector<std::string> arguments);
    ~WebEngineRun();
    WebEngineRun(const WebEngineRun&) = delete;
    WebEngineRun& operator=(const WebEngineRun&) = delete;

    // False (logged) when the engine is not running afterwards.
    bool Start() const;
    // Start runs when a web page first asks for the engine, or at
    // webengine::RunPendingWebEngineStart, whichever comes first.
    void StartWhenNeeded() const;

private:
    std::vector<std::string> m_arguments;
};

// Whether the engine's browser would refuse to start: root, and the sandbox
// not switched off by `disableSandboxSet` (the variable exists, whatever its
// value), `chromiumFlags` or `arguments`.
bool SandboxRefusesRoot(bool isRoot, bool disableSandboxSet, const std::string& chromiumFlags,
                        const std::vector<std::string>& arguments);
