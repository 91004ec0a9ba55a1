#include "base/system/single_exe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/system/process_runner.h"
#include "platform/local_socket.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

using namespace ShareCode;

constexpr wchar_t kMutex[] = L"MUTEX_FHVIDEOCOMPRESSOR_TEST";
const std::wstring kDriver = platform::Utf8ToWide(FH_SINGLE_EXE_DRIVER);

std::string ReadLine(HANDLE readEnd) {
    std::string line;
    char c = 0;
    size_t got = 0;
    while (platform::ReadFile(readEnd, &c, 1, &got) && got == 1 && c != '\n') {
        line.push_back(c);
    }
    return line;
}

// Every copy finds the lock and socket in a private runtime folder of its own.
class SingleExe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0); }

    // Runs a "check" copy and gives its exit code: 1 first, 0 not first.
    uint32_t RunCheck(uint32_t timeoutMs) {
        CProcessRunner runner;
        EXPECT_EQ(runner.RunProcess(kDriver, {L"check", std::to_wstring(timeoutMs)}, true),
                  kRunStarted);
        uint32_t code = 99;
        EXPECT_TRUE(runner.Wait(true, &code));
        return code;
    }

    fhtest::TempDir runtime;
    fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
};

TEST_F(SingleExe, SecondCopyRaisesTheFirstAndTheLockDiesWithTheFirst) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    CProcessRunner first;
    first.SetStdOutput(writeEnd);
    ASSERT_EQ(first.RunProcess(kDriver, {L"first"}, true), kRunStarted);
    platform::CloseHandle(writeEnd);
    ASSERT_EQ(ReadLine(readEnd), "first");

    EXPECT_EQ(RunCheck(3000), 0u);  // not first
    EXPECT_EQ(ReadLine(readEnd), "activated");

    // Killed outright, the first copy cannot clean up; the system frees its lock.
    ASSERT_EQ(::kill(first.GetProcessId(), SIGKILL), 0);
    EXPECT_TRUE(first.Wait(true, nullptr));
    EXPECT_EQ(RunCheck(0), 1u);  // first now, despite the socket file left behind
    platform::CloseHandle(readEnd);
}

TEST_F(SingleExe, InOneProcessASecondGuardAsksTheFirstThroughItsSocket) {
    std::atomic<int> raised{0};
    CSingleExe first(kMutex, L"Cls", L"Title");
    first.SetActivateHandler([&raised] {
        ++raised;
        return CSingleExe::Reply::Raised;
    });
    ASSERT_TRUE(first.Check());
    ASSERT_TRUE(first.Check());  // a second check in the first copy closes and takes again
    EXPECT_TRUE(first.IsFirst());

    CSingleExe second(kMutex, L"Cls", L"Title");
    second.SetTimeout(3000);
    EXPECT_FALSE(second.Check());
    EXPECT_EQ(raised.load(), 1);
    EXPECT_FALSE(second.IsFirst());

    second.SetActivate(false);
    EXPECT_FALSE(second.Check());
    EXPECT_EQ(raised.load(), 1);  // not asked

    EXPECT_TRUE(second.ActivateFirstInstance());
    EXPECT_EQ(raised.load(), 2);

    first.Close();
    EXPECT_TRUE(second.Check());
}

// A first copy still on its way to its window answers "starting": the later
// copy asks again until it is taken, and past its time-out says it was still
// starting.
TEST_F(SingleExe, ALaterCopyWaitsForAFirstCopyThatIsStarting) {
    std::atomic<int> asked{0};
    std::atomic<bool> ready{false};
    CSingleExe first(kMutex, L"Cls", L"Title");
    first.SetActivateHandler([&] {
        ++asked;
        return ready ? CSingleExe::Reply::Raised : CSingleExe::Reply::Starting;
    });
    ASSERT_TRUE(first.Check());

    CSingleExe second(kMutex, L"Cls", L"Title");
    second.SetActivate(false);
    EXPECT_FALSE(second.Check());
    second.SetTimeout(200);
    EXPECT_FALSE(second.ActivateFirstInstance());
    EXPECT_EQ(second.LastReply(), CSingleExe::Reply::Starting);

    // Ready once the later copy has heard "starting" twice: taken only when
    // it asks again.
    asked = 0;
    second.SetTimeout(static_cast<uint32_t>(fhtest::Scaled(std::chrono::seconds(10)).count()));
    std::thread later([&] {
        EXPECT_TRUE(second.ActivateFirstInstance());
        EXPECT_EQ(second.LastReply(), CSingleExe::Reply::Raised);
    });
    EXPECT_TRUE(
        fhtest::PollUntil([&] { return asked >= 2; }, fhtest::Scaled(std::chrono::seconds(5))));
    ready = true;
    later.join();
}

// A path too long for a request is left out and counted, never sent; the
// other files still go.
TEST_F(SingleExe, APathTooLongToHandOverIsLeftOut) {
    std::vector<std::wstring> received;
    CSingleExe first(kMutex, L"Cls", L"Title");
    first.SetOpenFilesHandler([&](std::vector<std::wstring> files, const std::function<bool()>&) {
        received.insert(received.end(), files.begin(), files.end());
        return CSingleExe::Reply::Raised;
    });
    ASSERT_TRUE(first.Check());

    const std::wstring tooLong = L"/v/" + std::wstring(40 * 1024, L'a') + L".mp4";
    CSingleExe second(kMutex, L"Cls", L"Title");
    second.SetActivate(false);
    second.SetTimeout(3000);
    second.SetFilesToHandOver({L"/v/a.mp4", tooLong, L"/v/b.mp4"});
    EXPECT_FALSE(second.Check());
    EXPECT_FALSE(second.ActivateFirstInstance()) << "not every file was taken";
    EXPECT_EQ(second.LastReply(), CSingleExe::Reply::Raised);
    EXPECT_EQ(second.FilesLeftOut(), 1u);
    EXPECT_EQ(received, (std::vector<std::wstring>{L"/v/a.mp4", L"/v/b.mp4"}));
}

TEST_F(SingleExe, WithoutAListenerATimeOutOfZeroTriesOnce) {
    CSingleExe holder(kMutex, L"", L"");
    // The lock is taken but nobody answers on the socket.
    platform::FileLock lock;
    ASSERT_EQ(lock.TryLock(holder.LockPath()), platform::FileLock::Result::Acquired);
    CSingleExe second(kMutex, L"", L"");
    second.SetTimeout(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Check());
    // Far below the default wait: it did not wait for an answer, even on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(second.ActivateFirstInstance());
}

TEST_F(SingleExe, FirstCopyWithoutAHandlerAnswersNotRaised) {
    CSingleExe first(kMutex, L"", L"");
    ASSERT_TRUE(first.Check());
    CSingleExe second(kMutex, L"", L"");
    EXPECT_FALSE(second.ActivateFirstInstance());
}

TEST_F(SingleExe, ALockThatCannotBeMadeRunsAsFirst) {
    // The lock file's place is taken by a folder.
    CSingleExe guard(kMutex, L"", L"");
    ASSERT_EQ(::mkdir(guard.LockPath().c_str(), 0700), 0);
    EXPECT_TRUE(guard.Check());
}

// A first copy that reads every request and answers none: it hangs up at
// once, or keeps the connection open until it ends.
class SilentFirstCopy {
public:
    SilentFirstCopy(const std::string& socketPath, bool hangUp) : m_hangUp(hangUp) {
        int error = 0;
        m_listener = platform::ListenLocalSocket(socketPath, &error);
        int wake[2] = {-1, -1};
        if (::pipe2(wake, O_CLOEXEC) == 0) {
            m_wakeRead = platform::UniqueFd(wake[0]);
            m_wakeWrite = platform::UniqueFd(wake[1]);
        }
        if (m_listener.Valid() && m_wakeRead.Valid()) m_thread = std::thread([this] { Serve(); });
    }
    ~SilentFirstCopy() {
        if (m_thread.joinable()) {
            const char end = 0;
            EXPECT_EQ(::write(m_wakeWrite.Get(), &end, 1), 1);
            m_thread.join();
        }
    }
    SilentFirstCopy(const SilentFirstCopy&) = delete;
    SilentFirstCopy& operator=(const SilentFirstCopy&) = delete;

    bool Listening() const { return m_thread.joinable(); }
    // The requests read, once at least one has come.
    int Requests() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, fhtest::Scaled(std::chrono::seconds(10)),
                           [this] { return m_requests > 0; });
        return m_requests;
    }

private:
    void Serve() {
        std::vector<platform::UniqueFd> open;
        while (true) {
            pollfd entries[2] = {{m_listener.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (entries[1].revents != 0) return;
            platform::UniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid()) continue;
            std::string request;
            if (platform::ReceiveLine(client.Get(), request, 5000)) {
                const std::lock_guard lock(m_mutex);
                ++m_requests;
                m_changed.notify_all();
            }
            if (!m_hangUp) open.push_back(std::move(client));
        }
    }

    const bool m_hangUp;
    platform::UniqueFd m_listener;
    platform::UniqueFd m_wakeRead;
    platform::UniqueFd m_wakeWrite;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_requests = 0;
    std::thread m_thread;
};

// A request the first copy read but did not answer is not sent again, even
// with time left: the first copy may still act on it, and a second one would
// hand the same files over twice.
TEST_F(SingleExe, ARequestSentButNotAnsweredIsNotSentAgain) {
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "hangs up" : "never answers");
        CSingleExe second(kMutex, L"", L"");
        second.SetActivate(false);
        second.SetTimeout(3000);  // room for a second try past the answer's wait
        second.SetFilesToHandOver({L"/v/a.mp4"});
        SilentFirstCopy first(second.SocketPath(), hangUp);
        ASSERT_TRUE(first.Listening());
        EXPECT_FALSE(second.ActivateFirstInstance());
        EXPECT_EQ(second.LastReply(), CSingleExe::Reply::NotRaised);
        EXPECT_EQ(first.Requests(), 1);
    }
}

TEST(SingleExeNames, DefaultsAndUnnamedMutex) {
    CSingleExe guard;
    EXPECT_EQ(guard.GetTimeout(), CSingleExe::kDefaultTimeoutMs);
    EXPECT_TRUE(guard.GetActivate());
    EXPECT_TRUE(guard.Check());  // nothing to share without a name
    guard.SetWindowTitle(L"T");
    guard.SetMutexName(L"M");
    guard.Init();
    EXPECT_EQ(guard.GetMutexName(), L"");
    EXPECT_EQ(guard.GetWindowTitle(), L"T");
}

}  // namespace
