#pragma once

// Whole-file reads that cannot hang or exhaust memory: only regular files are
// read, the open never blocks (a FIFO or a device in place of a file is
// refused at once), and a file above the caller's cap is refused unread.

#include <cstddef>
#include <string>

namespace platform {

// 0 with the file's bytes in `bytes`, or the errno of the failure: the open's
// own (ENOENT, EACCES, ...), EINVAL when the path is not a regular file (a
// FIFO, a device, a folder; a symbolic link counts as what it names), EFBIG
// when the file holds more than `maxBytes`. `bytes` is empty on failure.
int ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes);

// Why ReadRegularFile failed, in words for a log line: "not a regular file",
// "larger than its cap", or the system's text of the errno.
std::string RegularFileErrorText(int error);

}  // namespace platform
