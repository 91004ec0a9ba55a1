// Start-up pieces that the real-program test cannot vary: where the web
// engine's start is arranged among the control registrations, that the
// start waits for the first page or the window's first paint, and when the
// engine's sandbox would refuse to run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/embedded_files.h"
#include "kit/wnd/swindow.h"
#include "program/after_first_paint.h"
#include "program/program_controls.h"
#include "program/web_engine_run.h"
#include "webengine/node_loader.h"
#include "webengine/web_engine.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

bool Registered(const kit::SApplication& app, const wchar_t* className) {
    return app.CreateWindowByName(className) != nullptr;
}

// Runs the event loop until `done` or 10 s have passed.
template <typename Done>
bool ProcessEventsUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class NoViews : public webengine::IWebEngine {
public:
    std::unique_ptr<webengine::IWebView> CreateView(webengine::IWebViewClient*) override {
        return nullptr;
    }
};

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

// The engine's start costs the first picture nothing: it waits for the first
// page that asks for the engine, else for the window's first paint.
TEST(WebEngineStart, WaitsForTheFirstPageOrTheFirstPaint) {
    int starts = 0;
    webengine::DeferWebEngineStart([&starts] { ++starts; });
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(webengine::GetWebEngine(), nullptr);  // a page asks: the start runs
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(webengine::GetWebEngine(), nullptr);
    webengine::RunPendingWebEngineStart();
    EXPECT_EQ(starts, 1) << "started twice";

    // A test's own engine is not a reason to start the real one.
    NoViews installed;
    webengine::SetWebEngine(&installed);
    webengine::DeferWebEngineStart([&starts] { ++starts; });
    EXPECT_EQ(webengine::GetWebEngine(), &installed);
    EXPECT_EQ(starts, 1);
    webengine::SetWebEngine(nullptr);
    webengine::DeferWebEngineStart(nullptr);
    webengine::RunPendingWebEngineStart();
    EXPECT_EQ(starts, 1);

    CountingWindow window;
    int paintsSeen = -1;
    {
        const AfterFirstPaint later([&] { paintsSeen = window.paints; });
        QCoreApplication::processEvents();
        EXPECT_EQ(paintsSeen, -1) << "ran before any window painted";
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return paintsSeen >= 0; }));
        EXPECT_GE(paintsSeen, 1) << "ran before the paint was delivered";
        // Once only.
        paintsSeen = -1;
        window.update();
        ProcessEventsUntil([&] { return window.paints >= 2; });
        QCoreApplication::processEvents();
        EXPECT_EQ(paintsSeen, -1);
    }
    // Gone before any paint: the work never runs.
    CountingWindow other;
    {
        const AfterFirstPaint later([&] { paintsSeen = 1; });
        other.show();
    }
    ProcessEventsUntil([&] { return other.paints >= 1; });
    QCoreApplication::processEvents();
    EXPECT_EQ(paintsSeen, -1);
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
