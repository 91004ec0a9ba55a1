#pragma once

// At start, the work files a killed run left in the program's own output
// folders go: the output folder and its product-named sub-folder. Those
// another live copy holds, here or on another computer, stay
// (RemoveStaleWorkFiles). Asks the file system: off the UI thread
// (output_folder_check.h).

#include <string>

void RemoveLeftoverWorkFiles(const std::wstring& output);
