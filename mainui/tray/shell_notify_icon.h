#pragma once

// SShellNotifyIcon ("shellnotifyicon"): a layout control that keeps an icon
// in the desktop's tray while it exists. It draws nothing in its window.
//
//   <shellnotifyicon ico="ICON_A;ICON_B;ICON_C" tip="..." menu="SMENUEX:menu_tray"
//                    deficoidx="0" startframe="1" duration="200"/>
//
// Attributes: "ico" icon names joined by ";" (an "ICON:" resource, or any
// "TYPE:name" image resource; names that do not load are skipped, none
// loaded leaves ICON_LOGO), "tip", "menu" (a menu resource: a "menu" root is
// the classic menu, "menuRoot"/"menuItem" the extended one with the items
// below appended, anything else no menu), "deficoidx" (the still icon),
// "startframe" and "duration" (the animation, ms per frame).
//
// The icon goes into the tray when the kit creates the control from its
// layout and leaves it when the control is destroyed. A hidden message
// window (CShellNotifyHwnd2) gets the icon's clicks, the animation timer
// and the menu's commands, which go on to the host window as WM_COMMAND:
//   left click  -> the host window comes to the front
//   right click -> the menu (TrayMenuItems): 41 hide / 42 show the host,
//                  44 show the floating window, 43 exit
// While any modal dialog is open the clicks do nothing. Where the desktop
// has no tray yet, the icon is added once it has one (the tray coming back).
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/gfx/bitmap.h"
#include "kit/svc/platform_services.h"
#include "kit/wnd/swindow.h"
#include "mainui/tray/tray_animation.h"
#include "mainui/tray/tray_menu.h"

namespace kit {
class SMenuEx;
}

// The icon's callback message to the message window (lParam the mouse
// message: kit::kTrayLeftClick, kit::kTrayContextMenu, ...).
inline constexpr kit::UINT WM_TRAY_NOTIFY = 1138;
inline constexpr kit::UINT kTrayIconId = 100;
// The message window's timers: the animation's frames, and the look for a
// tray while the icon is not in one.
inline constexpr kit::UINT_PTR TIMER_TRAY_ANIMATE = 8;
inline constexpr kit::UINT_PTR TIMER_TRAY_WATCH = 9;
inline constexpr kit::UINT kTrayWatchMs = 1000;

enum class TrayMenuKind { Classic = 0, Extended = 1, None = 2 };

// Appends the tray items for `state` to `menu`, in order.
void AppendTrayMenuItems(kit::SMenuEx& menu, const TrayMenuState& state);

class CShellNotifyHwnd2;

class SShellNotifyIcon : public kit::SWindow, private TrayAnimationHost {
    SOUI_CLASS_NAME(kit::SWindow, L"shellnotifyicon")

public:
    SShellNotifyIcon();
    ~SShellNotifyIcon() override;

    // S_FALSE when no icon loaded.
    kit::HRESULT SetIcons(const std::wstring& names);
    // An empty tip changes nothing (S_FALSE).
    kit::HRESULT SetTip(const std::wstring& tip);
    // S_FALSE when the resource does not load.
    kit::HRESULT SetMenu(const std::wstring& name);
    // A loaded icon's index becomes the still icon (shown unless animating).
    void SetIconIndex(int index);

    // Makes the message window and puts the icon into the tray.
    void CreateTrayIcon();
    // The icon into the tray again (the tray came back); false when the
    // desktop shows none.
    bool AddIcon();
    void RemoveIcon();

    void StartAnimation();
    void StopAnimation();
    void NextFrame();
    bool IsAnimating() const { return m_animation && m_animation->IsAnimating(); }

    void ShowTrayMenu();
    // What the message window hands on: a click on the icon, a watch tick.
    void OnTrayNotify(kit::LPARAM mouse);
    void OnTrayWatch();

    int GetIconCount() const { return static_cast<int>(m_icons.size()); }
    TrayMenuKind GetMenuKind() const { return m_menuKind; }
    // The message window; null before the icon was created.
    kit::HWND GetNotifyHwnd() const;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"ico", OnAttrIcons)
        ATTR_CUSTOM(L"tip", OnAttrTip)
        ATTR_CUSTOM(L"menu", OnAttrMenu)
        ATTR_INT(L"deficoidx", m_defaultIndex, kit::FALSE)
        ATTR_INT(L"startframe", m_startFrame, kit::FALSE)
        ATTR_INT(L"duration", m_duration, kit::FALSE)
    SOUI_ATTRS_END()
    // clang-format on

    kit::BOOL CreateChildren(kit::SXmlNode xml) override;

protected:
    void OnDestroy() override;
    void OnPaint(kit::IRenderTarget*) override {}
    void OnNcPaint(kit::IRenderTarget*) override {}
    kit::BOOL OnEraseBkgnd(kit::IRenderTarget*) override { return kit::TRUE; }

private:
    kit::HRESULT OnAttrIcons(const std::wstring& value, kit::BOOL) { return SetIcons(value); }
    kit::HRESULT OnAttrTip(const std::wstring& value, kit::BOOL) { return SetTip(value); }
    kit::HRESULT OnAttrMenu(const std::wstring& value, kit::BOOL) { return SetMenu(value); }

    // TrayAnimationHost
    void StartFrameTimer(int intervalMs) override;
    void StopFrameTimer() override;
    void ShowIcon(int index) override;

    kit::HWND HostHwnd() const;
    // The animation over the current icons and settings.
    TrayAnimation& Animation();
    // The still icon: the default one, else the logo.
    const kit::IBitmap* StillIcon() const;
    void ReleaseTray();

    std::vector<kit::SAutoRefPtr<kit::IBitmap>> m_icons;
    kit::SAutoRefPtr<kit::IBitmap> m_logo;
    std::wstring m_tip;
    std::wstring m_menuName;
    TrayMenuKind m_menuKind = TrayMenuKind::None;
    int m_defaultIndex = 0;
    int m_startFrame = 1;
    int m_duration = 200;
    bool m_notifyReady = false;  // the icon was made for the tray
    std::unique_ptr<CShellNotifyHwnd2> m_notifyWnd;
    std::unique_ptr<kit::ITrayIcon> m_tray;
    std::unique_ptr<TrayAnimation> m_animation;
};
