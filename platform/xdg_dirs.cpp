/*
 * Resolves the user's folders from environment variables, the password database and the
 * user-dirs.dirs file, and accepts only absolute paths. The base folders go through UnderHome,
 * which takes an absolute variable or adds a fixed suffix to HomeDir. XdgUserDir reads the file
 * through UserDirsText, which needs XdgConfigHome, and parses it against HomeDir. Nothing is
 * cached: each call reads the environment and the file system again.
 */
#include "platform/xdg_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/regular_file.h"

namespace platform {

namespace {

// Unset or relative values give empty. Trailing slashes go but a lone "/" stays, so "/srv//" gives
// "/srv".
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `inner` is `outer` or lies inside it (both absolute, no trailing "/").
bool IsAtOrInside(std::string_view inner, std::string_view outer) {
    // A plain prefix is not enough: "/home/anna" starts with "/home/ann", but the next character
    // must be '/' or the end.
    if (outer == "/") {
        return true;
    }
    return inner.substr(0, outer.size()) == outer &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// `path` is the home folder or lies in it, and the home does not exist:
// nothing there can be made without making the home.
bool InMissingHome(const std::string& path) {
    const std::string home = HomeDir();
    return !home.empty() && IsAtOrInside(path, home) && !IsFolder(home);
}

std::string UnderHome(const char* envName, const char* fallback) {
    std::string path = AbsoluteEnv(envName);
    if (path.empty()) {
        const std::string home = HomeDir();
        if (home.empty()) {
            return {};
        }
        // A home of "/" would give "//.config", so the suffix stands alone as "/.config".
        path = (home == "/" ? std::string() : home) + fallback;
    }
    // An existing folder is always kept. A missing one is dropped only when it lies in a home that
    // does not exist.
    return IsFolder(path) || !InMissingHome(path) ? path : std::string();
}

// Undoes the shell quoting that xdg-user-dirs writes: backslash escapes
// inside double quotes.
std::string Unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') {
        return {};
    }
    std::string out;
    // Copies from after the opening quote up to the first unescaped quote and ignores the rest, so
    // "$HOME/a\"b" x gives $HOME/a"b. With no closing quote the result is empty.
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            return out;
        }
        if (c == '\\' && i + 1 < value.size()) {
            out.push_back(value[++i]);
        } else {
            out.push_back(c);
        }
    }
    return {};  // no closing quote
}

}  // namespace

std::string HomeDir() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) {
        return home;
    }
    // sysconf gives -1 when it sets no bound, and 16384 bytes is used then. Only an absolute
    // pw_dir is taken.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        home = found->pw_dir;
    }
    return home;
}

std::string XdgDataHome() {
    return UnderHome("XDG_DATA_HOME", "/.local/share");
}

std::string XdgConfigHome() {
    return UnderHome("XDG_CONFIG_HOME", "/.config");
}

std::string XdgCacheHome() {
    return UnderHome("XDG_CACHE_HOME", "/.cache");
}

bool WouldMakeHome(std::string_view path) {
    // With home "/home/ann" and no "/home" folder, "/home/" is true; it is false once "/home"
    // exists.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::string home = HomeDir();
    return !path.empty() && !home.empty() && IsAtOrInside(home, path) &&
           !IsFolder(std::string(path));
}

std::string XdgRuntimeDir() {
    const std::string path = AbsoluteEnv("XDG_RUNTIME_DIR");
    struct stat info {};
    // Mode 0700 passes; 0750 fails, as do other owners.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return {};
    }
    return path;
}

std::string ParseUserDirs(std::string_view text, std::string_view name, const std::string& home) {
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string result;
    size_t start = 0;
    // Each accepted match replaces the previous one, so the last valid line wins, and a rejected
    // line keeps an earlier result.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        const std::string value = Unquote(line.substr(key.size()));
        // "$HOME" counts only when followed by the end or '/'; "$HOMEX" falls through and fails
        // the absolute check. With home "/", "$HOME/Videos" gives "/Videos". With no home the line
        // is skipped.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (!home.empty()) {
                result = (home == "/" && value.size() > 5 ? std::string() : home) + value.substr(5);
            }
        } else if (!value.empty() && value[0] == '/') {
            result = value;
        }
    }
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

std::string UserDirsText() {
    const std::string config = XdgConfigHome();
    if (config.empty()) {
        return {};
    }
    const std::string path = config + "/user-dirs.dirs";
    std::string text;
    const int error = ReadRegularFile(path, kUserDirsMaxBytes, text);
    // A missing file or folder is the ordinary case and is not reported; any other error is
    // printed once per process.
    if (error != 0 && error != ENOENT && error != ENOTDIR) {
        // Read at every lookup: one line is enough to say why it is ignored.
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            std::fprintf(stderr, "user-dirs.dirs ignored, the default folders hold: %s: %s\n",
                         path.c_str(), RegularFileErrorText(error).c_str());
        }
    }
    return text;
}

bool UserDirsFileIsPlain() {
    const std::string config = XdgConfigHome();
    struct stat info {};
    if (config.empty() || ::stat((config + "/user-dirs.dirs").c_str(), &info) != 0) {
        // With no config folder, stat is not called and the answer is true whatever errno holds.
        return errno == ENOENT || errno == ENOTDIR || config.empty();
    }
    // stat follows symbolic links, so a link to a regular file passes while a FIFO or device
    // fails.
    return S_ISREG(info.st_mode);
}

std::string XdgUserDir(std::string_view name) {
    return ParseUserDirs(UserDirsText(), name, HomeDir());
}

}  // namespace platform
