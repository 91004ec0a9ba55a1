#pragma once

// A share that stopped answering: a FUSE file system of the test's own,
// mounted on a folder, that answers the kernel's start and then leaves
// every request (a folder's listing, a file's attributes, an open) of the
// processes under test waiting: this process and those it started, their
// children included. Requests of every other process (a desktop's trash or
// indexing service probes each new mount) fail at once and count for
// nothing. Going, the object aborts the connection, so every request still
// waiting fails at once and no process stays held, then unmounts. Needs
// /dev/fuse and the right to mount (root); Mounted() tells, WhyNot() why
// not. Made with Answer::Error, it answers every request at once with EIO
// instead, as a share whose server is down for a moment.
//
//   fhtest::SilentShare share(dir / "share");
//   if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
//   ... start something that reads dir / "share" ...
//   ASSERT_TRUE(share.WaitForHeldRequest(60s));
//
// The test itself must not look into the folder while it is mounted.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace fhtest {

class SilentShare {
public:
    enum class Answer { None, Error };

    explicit SilentShare(std::filesystem::path mountPoint, Answer answer = Answer::None);
    ~SilentShare();
    SilentShare(const SilentShare&) = delete;
    SilentShare& operator=(const SilentShare&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }
    // Waits until a request of a process under test is held; false when
    // none came within `limit`.
    bool WaitForHeldRequest(std::chrono::milliseconds limit);
    // Aborts the connection (the held requests fail) and unmounts; once.
    void Release();

private:
    void Serve();

    std::filesystem::path m_mountPoint;
    Answer m_answer;
    platform::UniqueFd m_device;
    bool m_mounted = false;
    std::string m_whyNot;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;  // under m_mutex
    std::thread m_server;
};

}  // namespace fhtest
