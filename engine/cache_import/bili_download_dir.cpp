#include "engine/cache_import/bili_download_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/utf.h"
#include "platform/xdg_dirs.h"

namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

void DropTrailingSlashes(std::string* path) {
    while (path->size() > 1 && path->back() == '/') path->pop_back();
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (home.empty()) {
        const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    DropTrailingSlashes(&home);
    return home;
}

// The text inside the double quotes that xdg-user-dirs writes, backslash
// escapes undone; empty when the quotes do not close.
std::string Unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return {};
    std::string text;
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '"') return text;
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text.push_back(value[i]);
    }
    return {};
}

}  // namespace

std::string VideosDirFromUserDirs(std::string_view text, const std::string& home) {
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR=";
    std::string result;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, kKey.size()) != kKey) continue;
        // Like the shell that reads the file, the last assignment wins.
        const std::string value = Unquote(line.substr(kKey.size()));
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            // Built in place, never assigned from a literal or a temporary:
            // GCC 12 at -O3 warns of a false overlap (-Wrestrict) there.
            if (!home.empty()) {
                result = home == "/" ? std::string() : home;
                result.append(value, 5);
            }
            if (result.empty()) result.assign(1, '/');
        } else if (!value.empty() && value.front() == '/') {
            result = value;
        }
    }
    DropTrailingSlashes(&result);
    return result;
}

std::string LookUpVideosDir() {
    const std::string home = HomeFolder();
    // Read bounded: a FIFO or a device in its place gives the default.
    std::string videos = VideosDirFromUserDirs(platform::UserDirsText(), home);
    if (!videos.empty()) return videos;
    if (home.empty()) return {};
    return (home == "/" ? std::string() : home) + "/Videos";
}

std::wstring GetBiliDownloadDir() {
    // The client's folder does not move while the program runs.
    static const std::wstring folder = [] {
        const std::string videos = LookUpVideosDir();
        if (videos.empty()) return std::wstring();
        return platform::Utf8ToWide((videos == "/" ? std::string() : videos) + "/bilibili");
    }();
    return folder;
}
