#pragma once

// The program folder an update replaces: whether this user may replace it,
// where the new version is unpacked (beside it, on the same file system, so
// that renames swap the two), and the swap itself.

#include <string>

namespace voup {

// True when the user owns `folder` and its parent and may write to both: a
// per-user install. A system install (owned by root, or read-only) is left
// to the system's packages.
bool IsUserWritableFolder(const std::string& folder);

// A name beside `folder` that nothing has yet: "<parent>/.<name>.<tag>-<n>".
std::string FreeNameBeside(const std::string& folder, const std::string& tag);

// Swaps the two folders' names: atomically where the file system can,
// otherwise by three renames (the program folder is then briefly missing,
// never half-written). False, with both unchanged, when it cannot.
bool SwapFolders(const std::string& first, const std::string& second);

// Removes what an updater that was killed left beside `folder`: the folders
// FreeNameBeside named for a process that no longer runs. Only while
// `folder` itself exists, so a copy parked during a swap is never the last.
// The number of folders removed.
int RemoveLeftoversBeside(const std::string& folder);

// Removes a folder tree, also where its modes deny the owner writing.
void RemoveFolder(const std::string& folder);

}  // namespace voup
