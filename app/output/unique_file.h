#pragma once

// Reservation of output names and creation of folder trees.

#include <string>

// Reserves "<dir>/<name>.<ext>", else "<dir>/<name>(1).<ext>", "(2)", ... up to
// 65534 by creating it as an empty file exclusively, so two jobs can never get
// the same name. Returns the path reserved, or "" when none could be made:
// the search stops at the first failure other than "the name is taken"
// (missing folder, no access, name too long).
std::wstring CreateUniqueFile(const std::wstring& dir, const std::wstring& name,
                              const std::wstring& ext);

// Creates the folder and every missing level above it, but never a home
// folder that does not exist; callers may race (a level another one made
// meanwhile is made). True when the folder exists afterwards.
bool CreateDirectoryTree(const std::wstring& path);

// Why the folder at `path` cannot be made: the errno of the level that
// could not be created (ENOTDIR where a file stands in the way, ENOENT for
// a missing home folder); 0 when the folder exists.
int FolderTreeError(const std::wstring& path);
