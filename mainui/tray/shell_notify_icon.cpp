/*
 * Implements the tray icon control. Its attribute handlers load the icons, tip and menu.
 * CreateChildren then makes the hidden message window and puts the icon into the tray through the
 * platform's tray factory. That window feeds clicks, watch ticks and frame ticks back in, and
 * TrayAnimation drives frames through the host callbacks StartFrameTimer, StopFrameTimer and
 * ShowIcon. ReleaseTray, reached from OnDestroy and from the destructor, takes everything down in
 * reverse.
 */
#include "mainui/tray/shell_notify_icon.h"

#include "base/system/window_helpers.h"
#include "kit/app/application.h"
#include "kit/core/attr_parsers.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/host_backend.h"
#include "kit/host/shost_wnd.h"
#include "kit/menu/smenu.h"
#include "kit/res/xml.h"
#include "mainui/floating/dlg_flow.h"
#include "mainui/tray/shell_notify_hwnd.h"
#include "uiext/dialog/mgr_dlg_recall.h"

using namespace kit;

namespace {

constexpr wchar_t kLogoIcon[] = L"ICON:ICON_LOGO";

// "ICON_A" is an icon resource; "PNG:NAME" names any image resource.
std::wstring IconResource(const std::wstring& name) {
    // For example, "ICON_A" becomes "ICON:ICON_A" while "PNG:NAME" is used unchanged.
    return name.find(L':') == std::wstring::npos ? L"ICON:" + name : name;
}

TrayMenuKind MenuKindOf(const std::wstring& root) {
    if (attr::NameEquals(root, L"menu")) return TrayMenuKind::Classic;
    if (attr::NameEquals(root, L"menuRoot") || attr::NameEquals(root, L"menuItem"))
        return TrayMenuKind::Extended;
    return TrayMenuKind::None;
}

}  // namespace

void AppendTrayMenuItems(SMenuEx& menu, const TrayMenuState& state) {
    for (const TrayMenuItem& item : ComposeTrayMenu(state)) {
        menu.InsertMenu(static_cast<UINT>(-1), MF_BYPOSITION, static_cast<UINT_PTR>(item.id),
                        item.text.c_str());
    }
}

SShellNotifyIcon::SShellNotifyIcon() {
    // It shows nothing, so it takes no clicks from what lies under it.
    SetAttribute(L"msgTransparent", L"1", TRUE);
}

SShellNotifyIcon::~SShellNotifyIcon() {
    ReleaseTray();
}

HRESULT SShellNotifyIcon::SetIcons(const std::wstring& names) {
    // The old animation counts the old icons, so it is stopped and dropped before the list
    // changes; the next Animation() call builds one over the new list.
    StopAnimation();
    m_animation.reset();
    m_icons.clear();
    for (const std::wstring& name : attr::SplitList(names, L';')) {
        const std::wstring trimmed(attr::Trim(name));
        if (trimmed.empty()) continue;
        SAutoRefPtr<IBitmap> icon = LoadImageResource(IconResource(trimmed));
        // Icons that fail to load are skipped, so indexes count loaded icons only: "A;missing;B"
        // gives two icons, with B at index 1.
        if (icon && !icon->IsEmpty()) m_icons.push_back(icon);
    }
    return m_icons.empty() ? S_FALSE : S_OK;
}

HRESULT SShellNotifyIcon::SetTip(const std::wstring& tip) {
    if (tip.empty()) return S_FALSE;
    m_tip = tip;
    if (m_tray) m_tray->SetToolTip(m_tip);
    return S_OK;
}

HRESULT SShellNotifyIcon::SetMenu(const std::wstring& name) {
    SApplication* app = SApplication::getSingletonPtr();
    SXmlDoc doc;
    if (!app || !app->LoadXml(doc, name)) return S_FALSE;
    SXmlNode root = doc.RootElement();
    // An unrecognised root clears the name, so ShowTrayMenu shows nothing.
    m_menuKind = root ? MenuKindOf(root.Name()) : TrayMenuKind::None;
    m_menuName = m_menuKind == TrayMenuKind::None ? std::wstring() : name;
    return S_OK;
}

void SShellNotifyIcon::SetIconIndex(int index) {
    if (index < 0 || index >= GetIconCount()) return;
    m_defaultIndex = index;
    if (!IsAnimating()) ShowIcon(index);
}

HWND SShellNotifyIcon::HostHwnd() const {
    return GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
}

HWND SShellNotifyIcon::GetNotifyHwnd() const {
    return m_notifyWnd ? m_notifyWnd->GetHwnd() : nullptr;
}

BOOL SShellNotifyIcon::CreateChildren(SXmlNode xml) {
    // The children's result is returned unchanged, so a tray icon that could not be made does not
    // fail the control.
    const BOOL created = SWindow::CreateChildren(xml);
    CreateTrayIcon();
    return created;
}

void SShellNotifyIcon::CreateTrayIcon() {
    if (!m_notifyWnd) {
        auto window = std::make_unique<CShellNotifyHwnd2>(HostHwnd(), this);
        // On failure m_notifyReady stays false, which keeps AddIcon and the watch idle; a later
        // call tries again.
        if (!window->Create()) return;
        m_notifyWnd = std::move(window);
    }
    // A "deficoidx" beyond the loaded icons falls back to 0; with no icons even 0 is out of range,
    // so StillIcon returns the logo.
    if (m_defaultIndex < 0 || m_defaultIndex >= GetIconCount()) m_defaultIndex = 0;
    if (m_icons.empty() && !m_logo) m_logo = LoadImageResource(kLogoIcon);
    m_notifyReady = true;
    AddIcon();
}

bool SShellNotifyIcon::AddIcon() {
    if (!m_notifyReady || !m_notifyWnd) return false;
    ITrayIconFactory& trays = GetTrayIconFactory();
    // An icon made while the desktop had no tray stays without one.
    if (!m_tray || !m_tray->IsAvailable()) m_tray = trays.CreateTrayIcon();
    // Clicks arrive at the message window as WM_TRAY_NOTIFY for id kTrayIconId.
    m_tray->SetNotify(m_notifyWnd->GetHwnd(), WM_TRAY_NOTIFY, kTrayIconId);
    m_tray->SetToolTip(m_tip);
    m_tray->SetIcon(StillIcon());
    const bool shown = m_tray->Show();
    // Without a tray, look for one to come.
    if (shown) {
        m_notifyWnd->KillTimer(TIMER_TRAY_WATCH);
    } else {
        // A failed Show starts a once-a-second watch; OnTrayWatch retries until the icon is
        // visible.
        m_notifyWnd->SetTimer(TIMER_TRAY_WATCH, kTrayWatchMs);
    }
    return shown;
}

void SShellNotifyIcon::OnTrayWatch() {
    if (m_tray && m_tray->IsVisible()) {
        m_notifyWnd->KillTimer(TIMER_TRAY_WATCH);
        return;
    }
    if (GetTrayIconFactory().IsAvailable()) AddIcon();
}

void SShellNotifyIcon::RemoveIcon() {
    if (m_notifyWnd) m_notifyWnd->KillTimer(TIMER_TRAY_WATCH);
    // The tray object is kept so AddIcon can show it again.
    if (m_tray) m_tray->Hide();
}

const IBitmap* SShellNotifyIcon::StillIcon() const {
    if (m_defaultIndex >= 0 && m_defaultIndex < GetIconCount()) return m_icons[m_defaultIndex];
    return m_logo;
}

TrayAnimation& SShellNotifyIcon::Animation() {
    // Made afresh while still, so that it follows the current icons and
    // attributes.
    if (!m_animation || !m_animation->IsAnimating()) {
        TrayAnimationHost& host = *this;
        m_animation = std::make_unique<TrayAnimation>(host, GetIconCount(), m_startFrame,
                                                      m_duration, m_defaultIndex);
    }
    return *m_animation;
}

void SShellNotifyIcon::StartAnimation() {
    // Without the message window there is no timer to drive frames.
    if (!m_notifyWnd) return;
    Animation().Start();
}

void SShellNotifyIcon::StopAnimation() {
    if (m_animation && m_animation->IsAnimating()) {
        m_animation->Stop();
    } else if (m_notifyWnd) {
        // Even when nothing runs, a fresh animation's Stop shows the default icon, so
        // StopAnimation always restores the still picture.
        Animation().Stop();
    }
}

void SShellNotifyIcon::NextFrame() {
    if (m_animation) m_animation->NextFrame();
}

void SShellNotifyIcon::StartFrameTimer(int intervalMs) {
    if (m_notifyWnd) m_notifyWnd->SetTimer(TIMER_TRAY_ANIMATE, static_cast<UINT>(intervalMs));
}

void SShellNotifyIcon::StopFrameTimer() {
    if (m_notifyWnd) m_notifyWnd->KillTimer(TIMER_TRAY_ANIMATE);
}

void SShellNotifyIcon::ShowIcon(int index) {
    if (m_tray && index >= 0 && index < GetIconCount()) m_tray->SetIcon(m_icons[index]);
}

void SShellNotifyIcon::OnTrayNotify(LPARAM mouse) {
    // A modal dialog is waiting for an answer.
    if (!CMgrDlgRecall::Instance().IsEmpty()) return;
    if (mouse == kTrayLeftClick) {
        if (HWND host = HostHwnd()) ShareCode::RaiseWindow(host);
    } else if (mouse == kTrayContextMenu) {
        ShowTrayMenu();
    }
}

void SShellNotifyIcon::ShowTrayMenu() {
    if (m_menuKind == TrayMenuKind::None || !m_notifyWnd) return;
    IHostBackend* backend = GetHostBackend();
    // With no backend the menu opens at (0, 0).
    const CPoint at = backend ? backend->GetCursorPos() : CPoint();
    SHostWnd* host = SHostWnd::FromHwnd(HostHwnd());
    // Drawn at the host's scale, as sharp as the window it belongs to.
    const int scale = host ? host->GetScale() : 100;
    SMenu menu;
    if (!menu.LoadMenu(m_menuName)) return;
    if (m_menuKind == TrayMenuKind::Extended) {
        SDlgFlow* flow = FindFlowDlg();
        TrayMenuState state;
        state.mainVisible = host && host->IsWindowVisible();
        state.hasFloating = flow != nullptr;
        state.floatingVisible = flow && flow->IsWindowVisible();
        AppendTrayMenuItems(menu, state);
    }
    // Commands go to the message window, which hands them to the host's map first.
    menu.TrackPopupMenu(0, at.x, at.y, m_notifyWnd->GetHwnd(), scale);
}

void SShellNotifyIcon::OnDestroy() {
    ReleaseTray();
    SWindow::OnDestroy();
}

void SShellNotifyIcon::ReleaseTray() {
    // m_notifyWnd is reset at the end, so the second call, from OnDestroy and then the destructor,
    // returns here.
    if (!m_notifyWnd) return;
    if (m_animation && m_animation->IsAnimating()) m_animation->Stop();
    m_animation.reset();
    RemoveIcon();
    m_tray.reset();
    m_icons.clear();
    m_notifyWnd->Close();
    m_notifyWnd.reset();
    m_notifyReady = false;
}
