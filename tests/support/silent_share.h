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
// Made with a Passthrough, it first answers as the plain folder `backing`
// (a real share that works), counting the requests of the processes under
// test, and stops answering (or answers EIO) from their `holdFrom`-th
// request on; Resume() then answers the held requests and every later one
// as the folder again (its server back), so a test can sweep the moment a
// share stops over a whole run:
//
//   fhtest::SilentShare share(dir / "share", Answer::None, {dir / "real", 40});
//   ... run; once share.WaitForHeldRequest(...), stop the program ...
//   share.Resume();
//
// The test itself must not look into the folder while it is mounted.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace fhtest {

class SilentShare {
public:
    enum class Answer { None, Error };

    struct Passthrough {
        std::filesystem::path backing;
        int holdFrom = 1;  // the first request not answered as the folder
    };

    explicit SilentShare(std::filesystem::path mountPoint, Answer answer = Answer::None);
    SilentShare(std::filesystem::path mountPoint, Answer answer, Passthrough passthrough);
    ~SilentShare();
    SilentShare(const SilentShare&) = delete;
    SilentShare& operator=(const SilentShare&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }
    // Waits until a request of a process under test is held (or, with a
    // Passthrough, refused); false when none came within `limit`.
    bool WaitForHeldRequest(std::chrono::milliseconds limit);
    // Aborts the connection (the held requests fail) and unmounts; once.
    void Release();
    // With a Passthrough: answers as the folder again from now on, the held
    // requests first.
    void Resume();
    // The requests of the processes under test so far.
    int Requests();

private:
    void Serve();
    // Answers one request as the folder; under m_mutex.
    void Pass(const std::vector<char>& request);
    void Reply(uint64_t unique, int error, const void* body, size_t size);

    std::filesystem::path m_mountPoint;
    Answer m_answer;
    platform::UniqueFd m_device;
    bool m_mounted = false;
    std::string m_whyNot;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;  // under m_mutex
    // The passthrough's state, under m_mutex.
    bool m_passing = false;
    std::filesystem::path m_backing;
    int m_holdFrom = 0;
    int m_requests = 0;
    bool m_resumed = false;
    std::vector<std::vector<char>> m_heldRequests;
    std::map<uint64_t, std::string> m_nodes;  // node id -> path below the backing
    std::map<std::string, uint64_t> m_nodeIds;
    uint64_t m_nextNode = 2;
    std::map<uint64_t, int> m_files;  // open file handle -> descriptor
    std::map<uint64_t, std::vector<std::pair<std::string, unsigned>>> m_listings;
    uint64_t m_nextHandle = 1;
    std::thread m_server;
};

}  // namespace fhtest
