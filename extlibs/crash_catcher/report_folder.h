#pragma once

// Where the crash catcher writes its reports unless the program names
// another folder: $XDG_CACHE_HOME/dravesk, else ~/.cache/dravesk; empty
// when neither variable holds an absolute path. The uploader program sends
// reports only from this folder.

#include <cstdlib>
#include <string>

namespace dravesk {

inline std::string DefaultReportFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/dravesk";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/dravesk";
    }
    return {};
}

}  // namespace dravesk
