/*
 * Collects file paths from a program's arguments. It skips the program name, stops at the web
 * engine's marker and drops options until "--". Relative paths are made absolute against the given
 * folder and normalised before being widened.
 */
#include "app/startup/command_line_files.h"

#include <filesystem>

#include "platform/utf.h"

namespace {

constexpr char kWebEngineArgs[] = "--webEngineArgs";

}  // namespace

std::vector<std::wstring> CommandLineFiles(const std::vector<std::string>& arguments,
                                           const std::string& workingDir) {
    std::vector<std::wstring> files;
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded) {
            if (argument == kWebEngineArgs) break;
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            // Before "--", an empty argument and a lone "-" are both skipped as well.
            if (argument.empty() || argument[0] == '-') continue;
        }
        if (argument.empty()) continue;
        std::filesystem::path path(argument);
        if (path.is_relative()) path = std::filesystem::path(workingDir) / path;
        // lexically_normal folds "a/./b/../c" into "a/c" without touching the disk.
        files.push_back(platform::Utf8ToWide(path.lexically_normal().string()));
    }
    return files;
}
