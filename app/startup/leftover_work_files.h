#pragma once

// At start, the work files a killed run left in the program's own output
// folders go: the output folder and its product-named sub-folder. Those
// another live copy holds stay. Asks the file system: off the UI thread
// (output_folder_check.h).

#include <string>

void RemoveLeftoverWorkFiles(const std::wstring& output);
