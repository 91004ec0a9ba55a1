#include "base/threads/held_thread_count.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"

namespace {

HeldThreadCount& Threads() {
    static HeldThreadCount count;
    return count;
}

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_exiting = false;

void TellExiting() {
    const std::lock_guard lock(g_mutex);
    g_exiting = true;
    g_changed.notify_all();
}

// One byte from `fd`; 0 at its end.
char Receive(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) == 1 ? byte : 0;
}

// An ordinary exit waits, as it destroys the count, for a counted thread
// still at work: what such a thread uses (statics made before the count) is
// destroyed only after it. In a process of its own, which the exit ends:
// the thread tells the test the exit has begun, and ends only once the test
// has answered.
TEST(HeldThreadCountTest, AnOrdinaryExitWaitsForTheCountedThreads) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const platform::UniqueFd test(ends[0]);
    platform::UniqueFd child(ends[1]);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = child.Get();
        Threads().Add();
        std::thread([fd] {
            {
                std::unique_lock lock(g_mutex);
                g_changed.wait(lock, [] { return g_exiting; });
            }
            ::send(fd, "e", 1, MSG_NOSIGNAL);
            if (Receive(fd) == 'g') ::send(fd, "d", 1, MSG_NOSIGNAL);
            Threads().Done();
        }).detach();
        // Runs before the count, made earlier, is destroyed.
        std::atexit(TellExiting);
        std::exit(0);
    }
    child.Reset();
    EXPECT_EQ(Receive(test.Get()), 'e');
    ::send(test.Get(), "g", 1, MSG_NOSIGNAL);
    EXPECT_EQ(Receive(test.Get()), 'd') << "the exit did not wait for the thread";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
