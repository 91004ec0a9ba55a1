// The main window's caption and bottom bars: logged out with no update, the
// update button shown, the account service off, the caption's menu, and a
// logged-in user with the avatar downloaded.

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "kit/app/application.h"
#include "kit/registry/register_menu.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/bars/part_caption.h"
#include "mainui/uidefs/ui_tables.h"
#include "mainui/web/sdlg_wke.h"
#include "tests/ui_gallery/scene.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/part/register_part.h"

namespace uigallery {

namespace {

// The bars with their handlers, which live as long as the window.
class BarsWindow : public kit::SDlgBaseWnd {
public:
    // Built from the XML_GALLERY_BARS layout, which Attach needs to hold parts named part_caption
    // and part_bottom.
    BarsWindow() : kit::SDlgBaseWnd(L"LAYOUT:XML_GALLERY_BARS") {}
    ~BarsWindow() override {
        // The window is destroyed here, while m_caption and m_bottom still exist, because members
        // are destroyed only after this body has run.
        if (IsWindow()) DestroyWindow();
    }

    bool Attach(const mainui::CaptionValues& captionValues,
                const mainui::BottomValues& bottomValues) {
        // A layout without either part makes Attach fail before anything is registered.
        auto* captionPart = FindChildByName2<kit::SCtrlPart>(L"part_caption");
        auto* bottomPart = FindChildByName2<kit::SCtrlPart>(L"part_bottom");
        if (!captionPart || !bottomPart) return false;
        AddPart(captionPart);
        AddPart(bottomPart);
        // The handlers are owned here, and the parts get only raw pointers through SetPartHandler,
        // so the handlers must outlive the window.
        m_caption = std::make_unique<mainui::SPartCaptionOvs>(this, captionPart);
        m_bottom = std::make_unique<mainui::SPartBottomOvs>(this, bottomPart);
        captionPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, kit::FALSE);
        bottomPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_bottom_ovs, kit::FALSE);
        m_caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
        m_caption->SetValues(captionValues);
        m_bottom->SetValues(bottomValues);
        captionPart->SetPartHandler(m_caption.get());
        bottomPart->SetPartHandler(m_bottom.get());
        return true;
    }

    // Shows the user `account` reports, as its state message does.
    void ShowAccount(std::shared_ptr<mainui::IAccountFront> account) {
        // The account is set before the message is sent, so the handling of that message sees the
        // new account.
        m_caption->SetAccount(std::move(account));
        SendMessage(mainui::WM_USER_STATE_CHANGED, 0, 0);
    }

private:
    std::unique_ptr<mainui::SPartCaptionOvs> m_caption;
    std::unique_ptr<mainui::SPartBottomOvs> m_bottom;
};

// A signed-in user; nothing else is asked of it here.
class GalleryAccount final : public mainui::IAccountFront {
public:
    // Every query answers as a signed-in user with accounts on and ads off. Actions do nothing,
    // and the web dialog and the job report are refused.
    explicit GalleryAccount(std::wstring name) : m_name(std::move(name)) {}
    bool Start(kit::HWND) override { return true; }
    void SyncUserAtStartup() override {}
    bool IsAccountEnabled() override { return true; }
    bool IsAdEnabled() override { return false; }
    bool IsLoggedIn() override { return true; }
    bool IsDeviceLimitReached() override { return false; }
    std::wstring UserId() override { return L"u1"; }
    std::wstring DisplayName() override { return m_name; }
    // MakeBars points the head image at LocalAvatarUrl instead, so this address is not what the
    // scene loads.
    std::wstring AvatarUrl() override { return L"https://avatars.example/ann.png"; }
    void SetTriggerCode(const std::wstring&) override {}
    void SyncAfterNotice() override {}
    void Logout() override {}
    std::wstring ServerValue(const std::wstring&) override { return {}; }
    std::wstring BuildPageUrl(const std::wstring&, const std::wstring&,
                              const std::wstring&) override {
        return {};
    }
    std::wstring ApiBase() override { return {}; }
    std::wstring AdBase() override { return {}; }
    void OpenCustomerService(const std::wstring&) override {}
    std::unique_ptr<kit::SDlgWke> MakeWebDialog() override { return nullptr; }
    bool ReportJobResult(const BatchResult&, int32_t) override { return false; }

private:
    std::wstring m_name;
};

// The avatar as it looks once downloaded: a head and shoulders.
std::wstring LocalAvatarUrl() {
    // Both statics are made once, so the directory and its PNG last until the process ends, and
    // later calls return the same URL.
    static QTemporaryDir dir;
    static const std::wstring url = [] {
        QImage image(80, 80, QImage::Format_ARGB32);
        // An 80x80 picture: a head circle of radius 15 at (40, 32), and a body ellipse centred at
        // (40, 84) whose top edge is at 56. The ellipse runs past the bottom edge, so only its top
        // shows, as shoulders.
        image.fill(QColor(0xDC, 0xE8, 0xFD));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x7B, 0xF5));
        p.drawEllipse(QPointF(40, 32), 15, 15);
        p.drawEllipse(QPointF(40, 84), 30, 28);
        p.end();
        const QString path = dir.filePath(QStringLiteral("ann.png"));
        // A failed save gives an empty URL, which MakeBars treats as failure.
        return image.save(path, "PNG") ? L"file://" + path.toStdWString() : std::wstring();
    }();
    return url;
}

std::unique_ptr<kit::SHostWnd> MakeBars(bool accountEnabled, const wchar_t* latestVersion,
                                        bool menu, bool loggedIn = false,
                                        const wchar_t* userName = L"Ann Example") {
    // Registration runs on every call, before the layout is created. Without an application,
    // creation still goes ahead without it.
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr()) {
        kit::RegisterPartControls(*app);
        kit::RegisterMenuControls(*app);
        app->RegisterWindowClass<kit::SImageWndEx>();
    }
    auto host = std::make_unique<BarsWindow>();
    if (!host->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    mainui::CaptionValues caption;
    caption.accountEnabled = accountEnabled;
    mainui::BottomValues bottom;
    // The code is passed through unchanged, and the bottom bar decides whether it shows the update
    // button.
    bottom.latestVersionCode = latestVersion;
    // A failed Attach returns null, and the window is destroyed through BarsWindow's destructor.
    if (!host->Attach(caption, bottom)) return nullptr;
    if (loggedIn) {
        host->ShowAccount(std::make_shared<GalleryAccount>(userName));
        // The picture the caption asked for, from a local file instead of
        // the network; it loads on a worker and arrives as a message.
        auto* head = host->FindChildByName2<kit::SImageWndEx>(L"img_head");
        const std::wstring avatar = LocalAvatarUrl();
        if (!head || avatar.empty()) return nullptr;
        head->SetAttribute(L"url", avatar, kit::FALSE);
        // The picture counts as loaded once the head holds a non-empty bitmap.
        const auto loaded = [head] {
            const kit::SAutoRefPtr<kit::IBitmap> picture = head->GetPicture()->GetImage();
            return picture && !picture->IsEmpty();
        };
        // Waits up to 10 s, processing events for at most 50 ms at a time so the worker's
        // image-loaded message is handled on this thread.
        const QDeadlineTimer deadline(10000);
        while (!loaded() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Checked again because the deadline can run out with no picture. The scene then yields
        // null rather than a blank head.
        if (!loaded()) return nullptr;
    }
    // The menu preview is optional in the layout. Without it, the menu flag has no effect.
    if (kit::SWindow* preview = host->FindChildByName(L"menu_preview")) {
        preview->SetVisible(menu ? kit::TRUE : kit::FALSE, kit::TRUE);
    }
    return host;
}

}  // namespace

void AddBarScenes(SceneList& scenes) {
    scenes.Add("bars", "logged_out", [] { return MakeBars(true, L"", false); });
    // The first four scenes differ only in the account flag, the version code and the menu flag.
    // The last two also sign a user in.
    scenes.Add("bars", "update", [] { return MakeBars(true, L"268", false); });
    scenes.Add("bars", "account_off", [] { return MakeBars(false, L"267", false); });
    scenes.Add("bars", "menu", [] { return MakeBars(false, L"", true); });
    scenes.Add("bars", "logged_in", [] { return MakeBars(true, L"", false, true); });
    // 60 characters with direction overrides and markup, as a service may send.
    scenes.Add("bars", "long_name", [] {
        // Accounts enabled, no update, no menu and signed in, exactly as in logged_in. Only the
        // user name differs.
        return MakeBars(
            true, L"", false, true,
            L"\u202EAnnabelle-Josephine <b>Montgomery</b> of the Valleys & Company\u202C");
    });
}

}  // namespace uigallery
