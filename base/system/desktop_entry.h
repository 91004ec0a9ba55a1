#pragma once

// Desktop entry files (".desktop"), the Linux form of shell shortcuts and
// start-up entries: writing one with a correctly quoted command, and reading
// back the keys of its main group.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ShareCode {

struct DesktopEntry {
    std::string name;
    std::vector<std::string> command;  // program and arguments, unquoted
    std::string workingFolder;         // "Path"; empty leaves it out
    std::string icon;
    std::string comment;
    bool autostart = false;  // adds the "enabled" key start-up entries carry
};

// The command as an Exec value: every argument that needs it quoted, '"',
// '`', '$' and '\' escaped inside the quotes, '%' doubled, then the value
// escapes applied, so any argument reaches the program unchanged.
std::string FormatExecValue(const std::vector<std::string>& command);

// The whole file text (UTF-8).
std::string FormatDesktopEntry(const DesktopEntry& entry);

// The keys of the "[Desktop Entry]" group with their values unescaped;
// localised keys keep their "[xx]" suffix. Empty when there is no such group.
std::map<std::string, std::string> ParseDesktopEntry(std::string_view text);

}  // namespace ShareCode
