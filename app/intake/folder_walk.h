#pragma once

// WalkFolder: the files a dropped, chosen or given path stands for. A
// folder is walked depth first, its entries sorted by name as a file
// manager shows them (letters without case, numbers by value; files and
// sub-folders interleaved), hidden entries
// included. Links are followed, to files and to folders alike; a folder
// reached twice (a link back up the tree, two links to one folder) is
// walked once, at its first place, so every walk ends. Only regular files
// are taken: broken links, pipes, sockets and devices are left out, as are
// the program's own outputs (OutputWalkRule) and the work files of running
// jobs. A path that is no folder is itself, existing or not: the
// intake (file_intake.h) says what is wrong with it.

#include <string>
#include <vector>

#include "app/output/output_walk_rule.h"

// Appends the files of `path` to `files`.
void WalkFolder(const std::wstring& path, const OutputWalkRule& rule,
                std::vector<std::wstring>& files);
