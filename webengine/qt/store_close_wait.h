#pragma once

// Waits for a file of the engine's stores to be closed by this process.
// Chromium writes a store's last changes on background threads as the store
// closes, after the profile has gone, and Qt WebEngine tells nobody when
// that is done; the close of the file is the one sign there is.
//
// Armed before the store is let go (so no close is missed), then Wait.
// Linux only (inotify and /proc/self/fd).

#include <chrono>
#include <string>

namespace webengine::qt {

class StoreCloseWait {
public:
    // Watches the folder of `file` for closes.
    explicit StoreCloseWait(std::string file);
    ~StoreCloseWait();
    StoreCloseWait(const StoreCloseWait&) = delete;
    StoreCloseWait& operator=(const StoreCloseWait&) = delete;

    // True once no descriptor of this process refers to the file (at once
    // when none did); false when it is still open after `limit` or the
    // watch could not be set.
    bool Wait(std::chrono::milliseconds limit);

private:
    std::string m_file;
    int m_inotify = -1;
};

// Whether a descriptor of this process refers to `file` (an absolute path).
bool FileOpenInThisProcess(const std::string& file);

}  // namespace webengine::qt
