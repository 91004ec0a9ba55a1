#pragma once

// The package's download: bounded by the size the manifest gives (a reply
// that runs past it is cut off at once) and by a minimum speed, so that
// neither an endless nor a stalled transfer holds the updater.

#include <cstdint>
#include <string>

namespace voup {

struct DownloadLimits {
    // Slower than this many bytes per second for `lowSpeedSeconds`: given up.
    long lowSpeedBytes = 1024;
    long lowSpeedSeconds = 30;
    long connectTimeoutMs = 10000;
};

// Downloads `url` (http or https, redirects within those) into `path`, which
// is replaced. Empty on success; otherwise why, and `path` is removed.
// `caFile` empty: the system's certificates.
std::string DownloadPackage(const std::string& url, const std::string& path, uint64_t maxSize,
                            const std::string& caFile, const DownloadLimits& limits);

}  // namespace voup
