#pragma once

// Whole-file reads and crash-safe replacement of small files.

#include <string>
#include <string_view>

namespace ShareCode {

// The file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Replaces the file's content so that a crash or a full disk at any moment
// leaves either the old or the new content: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target. An existing file keeps its permissions; a symbolic link is
// followed, so the file it points to is replaced. False on any failure, with
// the old file untouched.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace ShareCode
