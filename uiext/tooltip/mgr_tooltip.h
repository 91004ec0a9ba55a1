#pragma once

// The tooltip object of each of the program's host windows. It routes the
// kit's tooltip calls to tooltip popups by control: a control registered
// with a tooltip of its own gets that one, every other control the shared
// popup (an STooltipCmn, key 0) that the manager creates, hidden, and owns.
// The program registers no other tooltips, so every tip goes to the shared
// popup. It sits in the filters of the host's running message loop.
// UI thread only.

#include <map>
#include <memory>

#include "kit/app/tooltip.h"

namespace kit {

class STooltipCmn;
class SWindow;

class SMgrTooltip : public IToolTip {
public:
    // `host`: the host window whose tips these are; the popup counts only
    // its mouse messages (null: every window's).
    explicit SMgrTooltip(HWND host = nullptr);
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    // Asks every tooltip in key order; TRUE at the first that consumes the
    // message (none does).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // To the tooltip of the control (the id's first word), else the shared
    // one.
    void UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int scale) override;
    // To every tooltip in key order.
    void ClearTip() override;
    void RelayEvent(const MSG* msg) override;

    // Registers `tip` (not owned) for the control, and with `recursive` for
    // every window below it that has no children.
    void SetTooltipFor(SWindow* control, IToolTip* tip, bool recursive);
    // Returns the tooltip registered under the key before.
    IToolTip* SetTooltipForKey(SWND key, IToolTip* tip);
    void RemoveKey(SWND key);

    // The shared popup (null when its window could not be made).
    STooltipCmn* GetCommonTip() const;

private:
    std::map<SWND, IToolTip*> m_tips;
    std::unique_ptr<STooltipCmn> m_common;
};

// Installed by start-up as the application's tooltip factory: every host
// gets a new SMgrTooltip, except the popup itself (a window titled
// "template_stooltipcmn"), which gets none.
class ToolTipFactory : public TObjRefImpl<IToolTipFactory> {
public:
    IToolTip* CreateToolTip(HWND host) override;
    // Deletes it when it is an SMgrTooltip; anything else is left alone.
    void DestroyToolTip(IToolTip* tip) override;
};

}  // namespace kit
