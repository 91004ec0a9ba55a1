#pragma once

// Removal of a file, link or folder tree that never follows symbolic links:
// a link inside the tree is removed itself, and a folder swapped for a link
// while the removal runs is not entered.

#include <string>

namespace platform {

// Removes `path` with everything inside it. A trailing "/" does not make a link
// to a folder count as the folder. False when the path does not exist or
// something could not be removed (whatever could be removed is gone).
bool RemoveTree(const std::string& path);

}  // namespace platform
