/*
 * Joins the program's log files under a data folder into one text, sorted by path so the order is
 * the same on every run.
 */
#include "tests/support/program_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fhtest {

std::string ProgramLogText(const std::string& dataHome) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    // Because an error_code is passed, a missing log folder ends the loop at once and yields empty
    // text instead of throwing.
    for (const auto& entry :
         fs::directory_iterator(fs::path(dataHome) / "FHVideoCompressor" / "log", error)) {
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

}  // namespace fhtest
