#pragma once

// The user's folders after the XDG base-directory and user-dirs conventions.
// Results have no trailing "/"; a folder that is named but does not exist yet
// is returned all the same, except one inside a home folder that does not
// exist. HOME=/nonexistent is how an account without a home says so: nothing
// is kept there, and the home folder is never made.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// user-dirs.dirs names a dozen folders in a few hundred bytes.
inline constexpr size_t kUserDirsMaxBytes = 64 * 1024;

// $HOME when it is absolute, else the home folder of the user's account;
// empty when neither is known.
std::string HomeDir();

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME when set to an absolute
// path (a relative one is ignored, as the convention says), else
// ~/.local/share, ~/.config, ~/.cache; empty without a home folder, and
// empty when the folder would lie in a home folder that does not exist.
std::string XdgDataHome();
std::string XdgConfigHome();
std::string XdgCacheHome();

// Whether making the folder `path` (absolute) would make the home folder:
// `path` is the home folder or a folder above it, and does not exist.
// Whoever makes a tree of folders stops there.
bool WouldMakeHome(std::string_view path);

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that
// nobody else may enter; empty otherwise.
std::string XdgRuntimeDir();

// The text of $XDG_CONFIG_HOME/user-dirs.dirs; empty when it is missing or
// refused (not a regular file, above kUserDirsMaxBytes), so the defaults
// hold. A refusal is told on standard error once per process.
std::string UserDirsText();

// Whether $XDG_CONFIG_HOME/user-dirs.dirs is missing or a regular file.
// Libraries that read it with no bound of their own (the web engine's
// browser) hang on a FIFO or a device in its place.
bool UserDirsFileIsPlain();

// The folder of an xdg-user-dirs name ("DESKTOP", "DOWNLOAD", "VIDEOS", ...)
// from $XDG_CONFIG_HOME/user-dirs.dirs; empty when the file does not name it.
std::string XdgUserDir(std::string_view name);

// The same from the text of a user-dirs.dirs file: lines such as
// XDG_DESKTOP_DIR="$HOME/Desktop"; "$HOME" expands to `home`; a value that is
// neither absolute nor under $HOME is ignored.
std::string ParseUserDirs(std::string_view text, std::string_view name, const std::string& home);

}  // namespace platform
