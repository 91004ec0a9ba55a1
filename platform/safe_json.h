#pragma once

// The one way JSON from files and services is parsed. Text nested deeper than
// the depth limit, larger than the size cap, or not JSON at all is malformed:
// the parse says false and leaves a null value, it never throws, so a reader
// goes on with its defaults. Comments are allowed, as with jsoncpp's defaults.

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Real configuration, replies and manifests nest a few levels and hold a few
// kilobytes; these bounds leave them ample room.
inline constexpr size_t kJsonMaxDepth = 128;
inline constexpr size_t kJsonMaxBytes = 4 * 1024 * 1024;

struct JsonLimits {
    size_t maxDepth = kJsonMaxDepth;
    size_t maxBytes = kJsonMaxBytes;
};

// True with the value in `root`; false with a null `root` and the reason in
// `errors` (when given).
bool ParseJsonSafely(std::string_view text, Json::Value& root, std::string* errors = nullptr,
                     const JsonLimits& limits = {});

// The same for a file: only a regular file up to the size cap is read (see
// platform/regular_file.h); a missing or unreadable file is false as well.
bool ReadJsonFileSafely(const std::string& path, Json::Value& root, std::string* errors = nullptr,
                        const JsonLimits& limits = {});

}  // namespace platform
