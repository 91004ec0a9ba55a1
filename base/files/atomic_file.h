#pragma once

// Whole-file reads and crash-safe replacement of small files.

#include <cstddef>
#include <string>
#include <string_view>

namespace ShareCode {

// The cap of a whole-file read unless the caller chooses its own: settings,
// desktop entries and stored JSON hold a few kilobytes in use.
inline constexpr size_t kMaxSmallFileBytes = 4 * 1024 * 1024;

// The file's bytes; false (with errno set) when it cannot be opened or read,
// when it is not a regular file (a FIFO or a device is refused without
// waiting), or when it holds more than `maxBytes`.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   size_t maxBytes = kMaxSmallFileBytes);

// Replaces the file's content so that a crash or a full disk at any moment
// leaves either the old or the new content: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target. An existing file keeps its permissions; a symbolic link is
// followed, so the file it points to is replaced. False on any failure, with
// the old file untouched.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace ShareCode
