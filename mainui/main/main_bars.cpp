/*
 * Builds the main window's seams from MainServices. Value structs prefer service-supplied
 * addresses, and handler makers hold lambdas that copy the services and set up each bar when the
 * host asks for it. The caption gets an update check only when both the product and the local
 * service are present; it wires a shared prompt, a jobs-running test against the main window and a
 * callback that hands over to the updater once the check starts. A job-report hook exists only
 * with an account service.
 */
#include "mainui/main/main_bars.h"

#include <memory>
#include <utility>

#include "extlibs/orvan/user_export.h"
#include "mainui/bars/update_prompt.h"
#include "mainui/main/main_dialogs.h"
#include "mainui/main/main_dlg.h"
#include "platform/utf.h"

using namespace kit;

mainui::CaptionValues MakeCaptionValues(const MainServices& services) {
    mainui::CaptionValues values;
    values.defaultHelpUrl = platform::Utf8ToWide(services.config.helpPage);
    values.defaultCommunityUrl = platform::Utf8ToWide(services.config.communityPage);
    // Without a product service only the installed defaults are filled; the service fields keep
    // their defaults.
    if (services.product) {
        values.helpUrl = services.product->GetServerValue(L"jcurl");
        values.accountEnabled = services.product->IsAccountEnabled();
    }
    return values;
}

mainui::BottomValues MakeBottomValues(const MainServices& services) {
    mainui::BottomValues values;
    values.defaultWebPageUrl = platform::Utf8ToWide(services.config.productPage);
    values.defaultCustomerServiceUrl = platform::Utf8ToWide(services.config.supportPage);
    if (services.product) {
        values.latestVersionCode = services.product->GetLatestVersionCode();
        values.webPageUrl = services.product->GetWebPageUrl();
        values.customerServiceUrl = services.product->GetServerValue(L"kfurl");
    }
    return values;
}

PartHandlerMaker MakeCaptionHandler(const MainServices& services) {
    // Captures the services by value, so the maker outlives the caller's struct, though the raw
    // service pointers inside stay borrowed.
    return [services](SHostWnd* host, SCtrlPart* part) -> std::unique_ptr<ISCtrlPartHandler> {
        auto caption = std::make_unique<mainui::SPartCaptionOvs>(host, part);
        caption->SetMenuResource(L"SMENUEX:menu_caption_ovs");
        caption->SetValues(MakeCaptionValues(services));
        caption->SetAccount(services.account);
        caption->SetUserChanged(services.userChanged);
        if (services.updateResult) {
            caption->SetStartupTip(mainui::MakeUpdateResultTip(*services.updateResult));
        }
        // Both product and local are needed; with either missing the caption has no check at all.
        if (!services.product || !services.local) {
            caption->SetUpdateCheckEnabled(false);
            return caption;
        }
        // The main window outlives its bars' handlers.
        auto* main = dynamic_cast<CMainDlg*>(host);
        // Shared and captured by the update callback, so the prompt behind env's raw pointer lives
        // as long as that callback.
        auto prompt = std::make_shared<mainui::STipUpdatePrompt>();
        UpdateCheckEnv env;
        env.product = services.product;
        env.local = services.local;
        env.prompt = prompt.get();
        env.launcher = services.updaterLauncher;
        env.jobsRunning = [main] { return main && main->IsCompressing(); };
        mainui::UpdateCheck check =
            mainui::MakeUpdateCheck(std::move(env), platform::Utf8ToWide(services.config.apiBase));
        caption->SetUpdateCheck([prompt, check = std::move(check), main](bool tellLatest) {
            const bool started = check(tellLatest);
            // The caption closes the window next; the updater waits for it.
            if (started && main) main->AcceptUpdate();
            return started;
        });
        return caption;
    };
}

PartHandlerMaker MakeBottomHandler(const MainServices& services) {
    return [services](SHostWnd* host, SCtrlPart* part) -> std::unique_ptr<ISCtrlPartHandler> {
        auto bottom = std::make_unique<mainui::SPartBottomOvs>(host, part);
        bottom->SetValues(MakeBottomValues(services));
        bottom->SetAccount(services.account);
        // The same condition as the caption's check, so both bars agree on whether updates can be
        // checked.
        bottom->SetUpdateCheckEnabled(services.product && services.local);
        return bottom;
    };
}

MainWindowSeams MakeMainWindowSeams(const MainServices& services) {
    MainWindowSeams seams{MakeCaptionHandler(services), MakeBottomHandler(services),
                          std::make_shared<SMainDialogs>()};
    // Without an account, reportJob stays empty.
    if (std::shared_ptr<mainui::IAccountFront> account = services.account) {
        // The lambda holds its own shared reference to the account, so reporting works as long as
        // the seams live.
        seams.reportJob = [account](const BatchResult& record, int32_t sessionType) {
            account->ReportJobResult(record, sessionType);
        };
    }
    return seams;
}
