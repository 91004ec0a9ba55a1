#pragma once

// The files a start of the program was given on its command line, as a file
// manager's "Open With" hands them (the desktop entry's "%F"): every
// argument after the program's name up to the web engine's
// "--webEngineArgs"; options (a leading "-") are left out until a "--",
// after which every argument is a file. Relative paths are made absolute
// against `workingDir`: a running copy that takes them over has another
// working folder.

#include <string>
#include <vector>

std::vector<std::wstring> CommandLineFiles(const std::vector<std::string>& arguments,
                                           const std::string& workingDir);
