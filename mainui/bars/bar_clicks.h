#pragma once

// Clicks on a bar's buttons, handled by the bar's handler for as long as it
// lives: the buttons belong to the part and may outlive the handler, so each
// subscription holds only a weak mark of it and does nothing once it is
// gone (the click then goes on to the host as if nobody had taken it).

#include <functional>
#include <memory>

#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace mainui {

class SBarClicks {
public:
    // Runs `action` on a click of `window` (nothing for null) and keeps the
    // click from the host.
    void Add(kit::SWindow* window, std::function<void()> action) {
        if (!window) return;
        std::weak_ptr<int> alive = m_alive;
        window->subscribeEvent(kit::EventCmd::EventID,
                               kit::Subscriber([alive, action](kit::EventArgs* evt) {
                                   if (alive.expired()) return false;
                                   evt->bubbleUp = false;
                                   action();
                                   return true;
                               }));
    }

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace mainui
