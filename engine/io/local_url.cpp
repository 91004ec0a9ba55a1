/*
 * Adds or strips FFmpeg's "file:" prefix for local paths.
 */
#include "engine/io/local_url.h"

#include <string_view>

namespace {
constexpr std::string_view kFilePrefix = "file:";
}

std::string UrlOfLocalPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    return std::string(kFilePrefix) + path;
}

std::string LocalPathOfUrl(const char* url) {
    if (url == nullptr) return {};
    const std::string_view text(url);
    // Only one prefix is removed, so UrlOfLocalPath("file:x") = "file:file:x" maps back to
    // "file:x".
    if (text.starts_with(kFilePrefix)) return std::string(text.substr(kFilePrefix.size()));
    return std::string(text);
}
