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

// How a wait ended.
enum class StoreClose {
    kNotOpen,    // no descriptor referred to the file when it began
    kClosed,     // the last one was closed within the limit
    kStillOpen,  // one still did at the limit, or the watch could not be set
};

class StoreCloseWait {
public:
    // Watches the folder of `file` for closes.
    explicit StoreCloseWait(std::string file);
    ~StoreCloseWait();
    StoreCloseWait(const StoreCloseWait&) = delete;
    StoreCloseWait& operator=(const StoreCloseWait&) = delete;

    // Returns once no descriptor of this process refers to the file, woken
    // by its close, or at `limit`.
    StoreClose Wait(std::chrono::milliseconds limit);

private:
    std::string m_file;
    int m_inotify = -1;
};

// Whether a descriptor of this process refers to the file at `file`, by its
// device and inode: the descriptors name the file by its resolved path, the
// caller may not (a home folder that is a link).
bool FileOpenInThisProcess(const std::string& file);

}  // namespace webengine::qt
