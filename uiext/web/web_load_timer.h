#pragma once

// The time-out of a watched page load runs on monotonic time: by default a
// kit window timer of the web view. Tests install a source of their own
// that fires when they move their clock on. UI thread only.

#include <chrono>
#include <functional>

namespace kit {

class IWebLoadTimer {
public:
    virtual ~IWebLoadTimer() = default;
    // Calls `due` once, `delay` after now, unless cancelled or re-armed
    // first; one timer per owner.
    virtual void Arm(const void* owner, std::chrono::milliseconds delay,
                     std::function<void()> due) = 0;
    virtual void Cancel(const void* owner) = 0;
};

// Installs the source (null: window timers again) and returns the previous
// one; the caller keeps it alive while it is installed.
IWebLoadTimer* SetWebLoadTimer(IWebLoadTimer* timer);
IWebLoadTimer* GetWebLoadTimer();

}  // namespace kit
