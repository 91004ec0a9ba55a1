#pragma once

// WalkFolder: the files a dropped or chosen path stands for. A folder is
// walked depth first in the order the file system lists it, hidden entries
// included; a file is itself; a missing path is nothing. A folder reached
// twice (a link back up the tree, two links to one folder) is walked once,
// so every walk ends. The program's own output folders (OutputWalkRule) and
// the work files of running jobs are left out.

#include <string>
#include <vector>

#include "app/output/output_walk_rule.h"

// Appends the files of `path` to `files`.
void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files);
