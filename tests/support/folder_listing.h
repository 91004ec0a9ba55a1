#pragma once

// What a folder holds, as one text: a test compares it before and after a
// run to show that nothing was added, removed or changed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fhtest {

// The files below `folder`, "name=bytes" a line, folders with a "/".
inline std::string FolderListing(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            lines.push_back(name + "/");
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        lines.push_back(name + "=" + std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace fhtest
