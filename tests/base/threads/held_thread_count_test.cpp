#include "base/threads/held_thread_count.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/unique_fd.h"
#include "support/poll_until.h"

namespace {

using namespace std::chrono_literals;

HeldThreadCount& Threads() {
    static HeldThreadCount count;
    return count;
}

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_exiting = false;
std::atomic<bool> g_threadDone{false};
int g_fd = -1;

void TellExiting() {
    const std::lock_guard lock(g_mutex);
    g_exiting = true;
    g_changed.notify_all();
}

// Registered before the count is made: runs once the exit is past it.
void TellPastTheCount() {
    ::send(g_fd, g_threadDone.load() ? "x" : "X", 1, MSG_NOSIGNAL);
}

// One byte from `fd`; 0 at its end.
char Receive(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) == 1 ? byte : 0;
}

bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// True while the main thread of process `pid` waits in a futex (a lock or a
// condition).
bool MainThreadWaits(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return (file >> call) && call == SYS_futex;
}

// An ordinary exit waits, as it destroys the count, for a counted thread
// still at work: what such a thread uses (statics made before the count) is
// destroyed only after it. In a process of its own, which the exit ends:
// the thread tells the test the exit has begun and ends only once the test
// has answered, which it does when the exit waits (or, without the wait,
// once the exit has gone past the count); the exit then tells whether the
// thread had ended when it went past the count.
TEST(HeldThreadCountTest, AnOrdinaryExitWaitsForTheCountedThreads) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const platform::UniqueFd test(ends[0]);
    platform::UniqueFd child(ends[1]);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        g_fd = child.Get();
        std::atexit(TellPastTheCount);
        Threads().Add();
        std::thread([] {
            {
                std::unique_lock lock(g_mutex);
                g_changed.wait(lock, [] { return g_exiting; });
            }
            ::send(g_fd, "e", 1, MSG_NOSIGNAL);
            if (Receive(g_fd) == 'g') {
                g_threadDone = true;
                ::send(g_fd, "d", 1, MSG_NOSIGNAL);
            }
            Threads().Done();
        }).detach();
        // Runs before the count, made earlier, is destroyed.
        std::atexit(TellExiting);
        std::exit(0);
    }
    child.Reset();
    EXPECT_EQ(Receive(test.Get()), 'e');
    EXPECT_TRUE(fhtest::PollUntil([&] { return Readable(test.Get()) || MainThreadWaits(pid); },
                                  fhtest::Scaled(30s)));
    ::send(test.Get(), "g", 1, MSG_NOSIGNAL);
    std::string rest;
    for (char byte = Receive(test.Get()); byte != 0; byte = Receive(test.Get())) rest += byte;
    EXPECT_EQ(rest, "dx") << "the exit did not wait for the thread";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
