#pragma once

// A live work file's modification time, kept fresh while its job holds it.
// A sweep through another mount of the same folder (a share two computers
// use, two FUSE mounts of one folder) does not see the job's lock; what it
// sees is the time, and it leaves every work file changed within
// kLiveWorkFileAge. A job may write nothing for minutes (gifsicle writes its
// output only at its end; the engine opens decoders before its first
// packet), so the file is touched every kWorkFileTouchPeriod whatever the
// job does. The age leaves room for clocks of two computers that disagree
// and for attributes a network mount caches.
//
//   WorkFileTouch touch(fd);  // fd open for writing, outlives `touch`

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

inline constexpr std::chrono::minutes kLiveWorkFileAge{10};
inline constexpr std::chrono::minutes kWorkFileTouchPeriod{1};

class WorkFileTouch {
public:
    // Touches `fd` every `period` on a thread of its own.
    explicit WorkFileTouch(int fd, std::chrono::milliseconds period = kWorkFileTouchPeriod);
    // Returns once the thread has ended: no touch comes after it, so the
    // caller may close `fd` or publish the file with its own time.
    ~WorkFileTouch() = default;
    WorkFileTouch(const WorkFileTouch&) = delete;
    WorkFileTouch& operator=(const WorkFileTouch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: starts once everything above exists
};
