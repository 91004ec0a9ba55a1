#pragma once

// What the program's two window bases (SDlgBase, SDlgBaseWnd) add to a kit
// host, kept in one place:
//  - a private style pool with the current theme's classes of the layout's
//    "themeStyle", in the application's style pools while it holds classes
//    (so that the layout's class names resolve to it) until the window
//    object goes;
//  - the program's tooltip manager in place of the one the kit made;
//  - the list of part controls that get the host's commands, copy-data
//    messages, timers and user messages;
//  - keeping the window usable after a display change.
// UI thread only.

#include <memory>
#include <vector>

#include "kit/app/style_pool.h"
#include "kit/host/shost_wnd.h"

namespace kit {

class SMgrTooltip;

class SHostExtras {
public:
    explicit SHostExtras(SHostWnd& host);
    ~SHostExtras();
    SHostExtras(const SHostExtras&) = delete;
    SHostExtras& operator=(const SHostExtras&) = delete;

    // --- parts (kept by handle: a part destroyed meanwhile is skipped) ---
    void AddPart(SWindow* part);
    // Removes the first entry of the part.
    void RemovePart(SWindow* part);
    bool IsPartListEmpty() const { return m_parts.empty(); }
    // Sends the message to each part in order through the kit's window
    // message call and stops at the first that reports it handled; true
    // then, with that part's answer in `result`.
    bool ForwardToParts(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The host's step before its own handling: copy data, commands, timers
    // and user messages go to the parts first. True when a part took it;
    // `result` is then 1 for copy data (delivered) and 0 otherwise.
    bool OfferToParts(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // --- theme styles: before the layout's children are made ---
    void ApplyTheme(SXmlNode layoutTop);
    SStylePool* GetStylePool() const { return m_pool.get(); }

    // --- tooltip ---
    void SetOwnToolTip(bool own) { m_ownToolTip = own; }
    bool HasOwnToolTip() const { return m_ownToolTip; }
    // After the kit's WM_CREATE: when the kit made a tooltip, takes it out of
    // `loop`'s filters, hands it back to the factory, and puts a new
    // SMgrTooltip in its place (and into the filters).
    void SwapToolTip(SMessageLoop* loop);
    // At WM_DESTROY: takes the SMgrTooltip out of `loop`'s filters and
    // deletes it.
    void DropToolTip(SMessageLoop* loop);
    SMgrTooltip* GetMgrTooltip() const { return m_tooltip.get(); }

    // --- WM_DISPLAYCHANGE ---
    // A window less high than its layout's "minsize" grows to it (not past
    // the screen); then a window outside the work area of its nearest screen
    // is moved into it (top-left first when it does not fit).
    void OnDisplayChange(int screenWidth, int screenHeight);

private:
    SHostWnd& m_host;
    SAutoRefPtr<SStylePool> m_pool;
    std::vector<SWND> m_parts;
    bool m_ownToolTip = true;
    std::unique_ptr<SMgrTooltip> m_tooltip;
};

// Messages with a native child window in lParam go back to that child as
// message + OCM_BASE; true when one was reflected (and so consumed).
bool ReflectNotifications(HWND self, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace kit
