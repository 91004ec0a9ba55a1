#pragma once

// The package's download: bounded by the size the manifest gives (a reply
// that runs past it is cut off at once), by a minimum speed, so that a
// stalled transfer does not hold the updater, and by an overall deadline
// from the signed size, so that a slow but steady one does not either. It
// can be cancelled at any moment.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace voup {

struct DownloadLimits {
    // Slower than this many bytes per second for `lowSpeedSeconds`: given up.
    long lowSpeedBytes = 1024;
    long lowSpeedSeconds = 30;
    long connectTimeoutMs = 10000;
    // The whole transfer, connection included.
    long deadlineMs = 10 * 60 * 1000;
};

// A generous time for `size` bytes on a slow link: two minutes plus 16 kB/s,
// never more than half an hour.
long DownloadDeadlineMs(uint64_t size);

struct DownloadOutcome {
    enum class Kind { Downloaded, Failed, Cancelled, TimedOut, NoSpace };
    Kind kind = Kind::Failed;
    std::string why;  // empty when downloaded
};

// Bytes received so far; called from the transfer, often.
using DownloadProgress = std::function<void(uint64_t done)>;

// Downloads `url` (http or https; redirects keep to https when `url` is
// https) into `path`, made anew: whatever is already there (a file, a link)
// is left as it is and the download fails. Anything but Downloaded removes
// the file it made. `caFile` empty: the system's certificates. `cancel`,
// when set, ends the transfer within a fraction of a second.
DownloadOutcome DownloadPackage(const std::string& url, const std::string& path, uint64_t maxSize,
                                const std::string& caFile, const DownloadLimits& limits,
                                const std::atomic<bool>* cancel = nullptr,
                                const DownloadProgress& progress = {});

}  // namespace voup
