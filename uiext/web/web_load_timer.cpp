/*
 * Keeps the one installed load-timer source in a function-local static; SetWebLoadTimer swaps it
 * and returns the previous one.
 */
#include "uiext/web/web_load_timer.h"

namespace kit {

namespace {

IWebLoadTimer*& Installed() {
    static IWebLoadTimer* timer = nullptr;
    return timer;
}

}  // namespace

IWebLoadTimer* SetWebLoadTimer(IWebLoadTimer* timer) {
    IWebLoadTimer* previous = Installed();
    Installed() = timer;
    return previous;
}

IWebLoadTimer* GetWebLoadTimer() {
    return Installed();
}

}  // namespace kit
