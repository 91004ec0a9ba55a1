#pragma once

// The user's folders after the XDG base-directory and user-dirs conventions.
// Results have no trailing "/"; a folder that is named but does not exist yet
// is returned all the same.

#include <string>
#include <string_view>

namespace platform {

// $HOME when it is absolute, else the home folder of the user's account;
// empty when neither is known.
std::string HomeDir();

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME when set to an absolute
// path (a relative one is ignored, as the convention says), else
// ~/.local/share, ~/.config, ~/.cache; empty without a home folder.
std::string XdgDataHome();
std::string XdgConfigHome();
std::string XdgCacheHome();

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that
// nobody else may enter; empty otherwise.
std::string XdgRuntimeDir();

// The folder of an xdg-user-dirs name ("DESKTOP", "DOWNLOAD", "VIDEOS", ...)
// from $XDG_CONFIG_HOME/user-dirs.dirs; empty when the file does not name it.
std::string XdgUserDir(std::string_view name);

// The same from the text of a user-dirs.dirs file: lines such as
// XDG_DESKTOP_DIR="$HOME/Desktop"; "$HOME" expands to `home`; a value that is
// neither absolute nor under $HOME is ignored.
std::string ParseUserDirs(std::string_view text, std::string_view name, const std::string& home);

}  // namespace platform
