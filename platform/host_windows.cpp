/*
 * Keeps the installed host-window implementation in one atomic pointer that is swapped on install
 * and read on each use.
 */
#include "platform/host_windows.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<IHostWindows*> g_hostWindows{nullptr};

}  // namespace

IHostWindows* SetHostWindows(IHostWindows* windows) {
    return g_hostWindows.exchange(windows);
}

IHostWindows* GetHostWindows() {
    return g_hostWindows.load();
}

}  // namespace platform
