// Start-up pieces that the real-program test cannot vary: where the web
// engine starts among the control registrations, and when the engine's
// sandbox would refuse to run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/embedded_files.h"
#include "kit/wnd/swindow.h"
#include "program/program_controls.h"
#include "program/web_engine_run.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

bool Registered(const kit::SApplication& app, const wchar_t* className) {
    return app.CreateWindowByName(className) != nullptr;
}

// A web view made before the engine runs would stay empty for good.
TEST(ProgramControls, TheWebEngineStartsBeforeTheWebViewExists) {
    kit::SApplication app(kit::qt::QtBackend::Current()->RenderFactory(), &FhResources(),
                          L"MainClsFHVIDEOCOMPRESSOR");
    int starts = 0;
    RegisterProgramControls(app, [&] {
        ++starts;
        EXPECT_TRUE(Registered(app, L"comboboxEx"));
        EXPECT_TRUE(Registered(app, L"listboxEx"));
        EXPECT_FALSE(Registered(app, L"wkeWebkit"));
    });
    EXPECT_EQ(starts, 1);
    for (const wchar_t* name : {L"mclistviewex", L"header2", L"part", L"captionex", L"wkeWebkit",
                                L"imgex", L"iconex", L"starsrating"}) {
        EXPECT_TRUE(Registered(app, name)) << name;
    }
}

TEST(WebEngineSandbox, OnlyRootWithTheSandboxOnIsRefused) {
    const struct {
        const char* name;
        bool root;
        bool variableSet;
        std::string flags;
        std::vector<std::string> arguments;
        bool refused;
    } cases[] = {
        {"user", false, false, "", {"prog"}, false},
        {"root", true, false, "", {"prog"}, true},
        {"root, variable set", true, true, "", {"prog"}, false},
        {"root, flag among others", true, false, "--lang=en --no-sandbox", {"prog"}, false},
        {"root, a longer flag is another one", true, false, "--no-sandboxing", {"prog"}, true},
        {"root, engine argument",
         true,
         false,
         "",
         {"prog", "--webEngineArgs", "--no-sandbox"},
         false},
        {"root, argument the engine never sees", true, false, "", {"prog", "--no-sandbox"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SandboxRefusesRoot(c.root, c.variableSet, c.flags, c.arguments), c.refused)
            << c.name;
    }
}

}  // namespace
