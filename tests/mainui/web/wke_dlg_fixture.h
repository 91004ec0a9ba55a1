/*
 * Runs the web dialog against a fake web engine and fake page services, and turns page events into
 * steps for a modal script. The constructor installs the fake engine and the destructor puts back
 * the engine that was there before. Steps are lambdas that return false while what they wait for
 * has not happened yet. PageLoads and PageFails finish the loads the view has started, one at a
 * time, and count them in m_finished. RunDialog queues the steps and then enters DoModal, so every
 * step runs inside the dialog's own message loop.
 */
#pragma once

// The web dialog on the fake host backend and the fake web engine: page
// services with fixed addresses on "https://svc.test/", recorded page-fail
// events and customer-service calls, a recording shell and clipboard, and
// the load time-out on a manual clock.

#include <memory>
#include <string>
#include <vector>

#include "kit/svc/clipboard.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/web/sdlg_wke.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/web/manual_load_timer.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace webtest {

inline const std::wstring kServiceOrigin = L"https://svc.test";
inline const std::wstring kForeignOrigin = L"https://evil.test";

// What the fake services were asked, in call order; tests compare whole vectors, so both the
// number and the order of calls count.
struct ServiceRecord {
    std::vector<std::wstring> pageFails;
    std::vector<std::wstring> customerService;  // source tags
};

class FakeWkeServices : public kit::IWkeDlgServices {
public:
    // The record is held by reference, so the fixture's record must outlive every dialog, since
    // each dialog owns its services.
    FakeWkeServices(ServiceRecord& record, std::wstring loginUrl)
        : m_record(record), m_loginUrl(std::move(loginUrl)) {}
    // Returns the address handed to MakeDialog, which lets a test pass L"" to get the
    // empty-address case.
    std::wstring LoginUrl() override { return m_loginUrl; }
    std::wstring UserCenterUrl() override {
        return L"https://svc.test/Index/UserLogin/UserCenterNew?p=1";
    }
    std::wstring AboutUrl() override { return L"https://svc.test/Index/UserLogin/About?p=1"; }
    // Joins the base, the path and "p=1" with nothing between them, so any separator has to come
    // from the path the dialog passes.
    std::wstring RegisterUrl(const std::wstring& path) override {
        return L"https://svc.test/" + path + L"p=1";
    }
    std::wstring ApiBase() override { return L"https://svc.test/"; }
    std::wstring SystemInfo() override { return L"{\"os\":\"Debian\"}"; }
    // Only the tag is recorded; the first and third arguments are dropped.
    void OpenCustomerService(const std::wstring&, const std::wstring& tag,
                             const std::wstring&) override {
        m_record.customerService.push_back(tag);
    }
    void ReportPageLoadFail(const std::wstring& url) override { m_record.pageFails.push_back(url); }

private:
    ServiceRecord& m_record;
    std::wstring m_loginUrl;
};

class RecordingClipboard : public kit::IClipboard {
public:
    std::wstring GetText() const override { return text; }
    void SetText(const std::wstring& t) override { text = t; }
    std::wstring text;
};

inline const std::wstring kLoginUrl = L"https://svc.test/Index/UserLogin/DoMergeLogin?p=1";

// Builds the numeric form of a page argument from empty text, the flag set to true and n; Text
// builds the text-only form.
inline webengine::WebValue Num(long long n) {
    return webengine::WebValue{L"", true, n};
}
inline webengine::WebValue Text(const std::wstring& t) {
    return webengine::WebValue{t};
}

class WkeDlgFixture : public dlgtest::DlgFixture {
protected:
    // The services get only the clipboard and the shell, with the other three slots null. The
    // register path is reset here and again in the destructor, so a path set by one test does not
    // carry into the next.
    WkeDlgFixture() : services({&clipboard, nullptr, nullptr, nullptr, &shell}) {
        kit::RegisterWebControls(*app);
        previousEngine = webengine::SetWebEngine(&engine);
        kit::SDlgWke::ResetRegisterPagePath();
    }
    ~WkeDlgFixture() override {
        webengine::SetWebEngine(previousEngine);
        kit::SDlgWke::ResetRegisterPagePath();
    }

    // Each dialog gets a new FakeWkeServices that writes into the fixture's one record, and its
    // mode is set before DoModal.
    std::unique_ptr<kit::SDlgWke> MakeDialog(int mode, const std::wstring& loginUrl = kLoginUrl) {
        auto dlg =
            std::make_unique<kit::SDlgWke>(std::make_unique<FakeWkeServices>(record, loginUrl));
        dlg->SetMode(mode);
        return dlg;
    }
    // The view the engine made most recently, which for the running case is the current dialog's
    // view.
    webengine::FakeWebView* View() const { return engine.LastView(); }
    // A step: the page that started loading last finishes with its size.
    std::function<bool()> PageLoads(int width = 380, int height = 460) {
        return [this, width, height] {
            webengine::FakeWebView* view = View();
            // m_finished counts the loads of the view already finished, so the step waits until
            // one more has started. For example, after the login page finishes (1) and code 12
            // starts the register page (2 loads), the next PageLoads finishes that one.
            if (!view || view->loads.size() <= m_finished) return false;
            ++m_finished;
            // The size is set before the load ends, so the dialog can read it when the end
            // arrives.
            view->SetContentSize(width, height);
            view->FinishLoad(true);
            return true;
        };
    }
    std::function<bool()> PageFails() {
        return [this] {
            webengine::FakeWebView* view = View();
            if (!view || view->loads.size() <= m_finished) return false;
            ++m_finished;
            view->FinishLoad(false);
            return true;
        };
    }
    // A step: the page at `origin` calls `name`.
    std::function<bool()> PageCalls(const std::wstring& name, std::vector<webengine::WebValue> args,
                                    const std::wstring& origin = kServiceOrigin) {
        return [this, name, args, origin] {
            // With no view the call is skipped, but the step still counts as done.
            if (View()) View()->Call(name, args, origin);
            return true;
        };
    }
    std::function<bool()> Close(kit::SDlgWke& dlg) {
        // Returns the result of posting WM_CLOSE, so a post that fails leaves the step not done.
        return [&dlg] { return kit::PostMessage(dlg.GetHwnd(), kit::WM_CLOSE, 0, 0); };
    }
    // Runs the steps in the dialog's modal loop; the dialog's result. With
    // `allSteps` every step must have run before the dialog ended.
    kit::INT_PTR RunDialog(kit::SDlgWke& dlg, const std::vector<std::function<bool()>>& steps,
                           bool allSteps = true) {
        // The script is started before DoModal blocks, so the steps run inside the dialog's modal
        // loop; a time-out fails the test in both modes.
        kittest::ModalScript script;
        for (const auto& step : steps) script.Then(step);
        script.Start();
        const kit::INT_PTR result = dlg.DoModal(nullptr);
        EXPECT_FALSE(script.TimedOut());
        if (allSteps) {
            EXPECT_TRUE(script.Finished());
        }
        return result;
    }

    webengine::FakeWebEngine engine;
    webengine::IWebEngine* previousEngine = nullptr;
    ManualLoadTimer clock;
    ServiceRecord record;
    RecordingClipboard clipboard;
    kit::SRecordingShell shell;
    kit::SScopedPlatformServices services;
    // Counts the loads finished for the current view; tests that build several dialogs in a row
    // reset it to 0.
    size_t m_finished = 0;
};

}  // namespace webtest
