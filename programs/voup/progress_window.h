#pragma once

// The small window the updater shows while it downloads and installs: a
// separate program (VoUpWindow, beside VoUp; Qt lives there alone) talked to
// over a socket, so that a missing or broken display never stops an update.
// Without a display nothing is shown and nothing changes.
//
// Lines to the window: "version <code> <size>", "done <bytes>",
// "installing". From the window: "cancel".

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace voup {

class ProgressWindow {
public:
    // `program`: the window's executable. `cancel` is set when the user
    // cancels; it must outlive this object.
    ProgressWindow(std::string program, std::atomic<bool>& cancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Shows the window when there is a display; false when none is shown.
    bool Open(const std::string& version, uint64_t size);
    // Bytes done; sent at most a few times a second.
    void Done(uint64_t bytes);
    // The download is over; what follows is the install.
    void Installing();
    // Closes the window and waits a moment for it to go.
    void Close();

private:
    void Send(const std::string& line);
    void ReadReplies(int fd);

    const std::string m_program;
    std::atomic<bool>& m_cancel;
    std::mutex m_sending;
    int m_socket = -1;
    pid_t m_pid = -1;
    std::thread m_reader;
    int64_t m_lastSentMs = 0;
};

// Whether the environment names a display a window could use.
bool HasDisplay();

}  // namespace voup
