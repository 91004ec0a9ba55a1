/*
 * Exercises the POSIX single-instance pieces: FileLock's exclusive lock file, ListenLocalSocket's
 * error codes and its handling of a leftover socket file, and LocalLineServer answering one line
 * per client, with SendLine and ReceiveLine as the client side. Each test works inside its own
 * fhtest::TempDir, so paths never collide between tests.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/file_lock.h"
#include "support/test_media.h"

namespace {

using namespace platform;

TEST(FileLock, OneHolderAtATimeUntilItLetsGo) {
    fhtest::TempDir temp;
    const std::string path = temp.File("app.lock");
    FileLock first;
    FileLock second;
    EXPECT_EQ(first.TryLock(path), FileLock::Result::Acquired);
    // Two FileLock objects in the same process exclude each other, so the second gets
    // HeldElsewhere until the first calls Unlock.
    EXPECT_EQ(second.TryLock(path), FileLock::Result::HeldElsewhere);
    first.Unlock();
    EXPECT_EQ(second.TryLock(path), FileLock::Result::Acquired);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The lock file is created readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link in the lock file's place is not followed.
    const std::string link = temp.File("link.lock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    int error = 0;
    // ELOOP is what open reports for a final symbolic link under O_NOFOLLOW, so the link is
    // refused rather than followed to the real lock file.
    EXPECT_EQ(first.TryLock(link, &error), FileLock::Result::Failed);
    EXPECT_EQ(error, ELOOP);
}

TEST(LocalSocket, ListenersConnectionsAndLeftoverFiles) {
    fhtest::TempDir temp;
    const std::string path = temp.File("app.sock");
    int error = 0;
    UniqueFd listener = ListenLocalSocket(path, &error);
    ASSERT_TRUE(listener.Valid()) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second listen on a path whose listener is alive fails with EADDRINUSE instead of taking
    // the path over.
    EXPECT_FALSE(ListenLocalSocket(path, &error).Valid());
    EXPECT_EQ(error, EADDRINUSE);

    // Its owner gone, the socket file is stale and gets replaced.
    listener.Reset();
    // With the listener closed the file remains but nobody accepts connections on it, and the
    // following listen replaces it.
    EXPECT_FALSE(ConnectLocalSocket(path, &error).Valid());
    EXPECT_TRUE(ListenLocalSocket(path, &error).Valid());

    const std::string plain = temp.File("plain");
    std::ofstream(plain) << "data";
    // A regular file at the path is left in place and reported as EEXIST.
    EXPECT_FALSE(ListenLocalSocket(plain, &error).Valid());
    EXPECT_EQ(error, EEXIST);
    // The path is 205 characters, more than the 108-byte sun_path of a Linux socket address holds,
    // and it is reported rather than cut short.
    EXPECT_FALSE(ListenLocalSocket("/tmp/" + std::string(200, 'x'), &error).Valid());
    EXPECT_EQ(error, ENAMETOOLONG);
}

TEST(LocalLineServer, AnswersEachClientOnItsThread) {
    fhtest::TempDir temp;
    const std::string path = temp.File("lines.sock");
    auto server =
        LocalLineServer::Start(ListenLocalSocket(path, nullptr),
                               [](const std::string& request) { return "got " + request; });
    ASSERT_TRUE(server);
    for (const char* request : {"activate", "second one"}) {
        UniqueFd client = ConnectLocalSocket(path, nullptr);
        ASSERT_TRUE(client.Valid());
        EXPECT_TRUE(PeerIsSameUser(client.Get()));
        ASSERT_TRUE(SendLine(client.Get(), request));
        std::string answer;
        ASSERT_TRUE(ReceiveLine(client.Get(), answer, 5000));
        EXPECT_EQ(answer, std::string("got ") + request);
    }
    server.reset();  // stops and joins
    EXPECT_FALSE(ConnectLocalSocket(path, nullptr).Valid());
}

}  // namespace
