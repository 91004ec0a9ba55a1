#pragma once

// Where the bilibili client keeps its downloads by default: the user's videos
// folder followed by "/bilibili". The client's own settings are not read.

#include <string>
#include <string_view>

// The folder, looked up once per process (no trailing "/").
std::wstring GetBiliDownloadDir();

// The videos folder as the environment names it now: XDG_VIDEOS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Videos; empty
// without a home folder.
std::string LookUpVideosDir();

// XDG_VIDEOS_DIR from the text of a user-dirs.dirs file, "$HOME" expanded to
// home; empty when the text names no usable folder.
std::string VideosDirFromUserDirs(std::string_view text, const std::string& home);
