/*
 * Writes and reads desktop entry files. FormatDesktopEntry writes the group header, fixed Type and
 * Terminal keys and the optional keys, passing each value through EscapeValue. FormatExecValue
 * first quotes Exec argument by argument, and the value escape is applied on top.
 * ParseDesktopEntry walks the text line by line, keeps only key lines inside the main group, trims
 * blanks next to '=' and undoes the escapes with UnescapeValue.
 */
#include "base/system/desktop_entry.h"

#include <string_view>

namespace ShareCode {

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of string values: backslash, line feed, tab, carriage return.
std::string EscapeValue(std::string_view text) {
    // Four characters become a backslash plus a letter (or a second backslash) and everything else
    // passes unchanged; for example a tab becomes the two characters \t.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept; this test also keeps
        // text[++i] inside the string.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        switch (text[++i]) {
            // \s is understood on reading though EscapeValue never writes it, since spaces pass
            // through unescaped.
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                // An unknown escape keeps both characters, so \x stays \x.
                out.push_back('\\');
                out.push_back(text[i]);
        }
    }
    return out;
}

std::string QuoteArgument(const std::string& argument) {
    std::string out;
    // An empty argument must become "" to stay an argument at all; any reserved character also
    // forces quotes, so my file becomes "my file" while file stays bare.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    if (quote) {
        out.push_back('"');
    }
    for (const char c : argument) {
        // All four of these are in kReserved, so an argument holding one is always quoted and the
        // escape never happens outside quotes.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out.push_back('\\');
        }
        // Doubled inside and outside quotes alike, so 100% becomes 100%%.
        if (c == '%') {
            out.push_back('%');  // not a field code
        }
        out.push_back(c);
    }
    if (quote) {
        out.push_back('"');
    }
    return out;
}

// One line for a key; values never span lines.
std::string Line(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + EscapeValue(value) + "\n";
}

}  // namespace

// Example: the single argument a\b holds a reserved backslash, so quoting gives "a\\b";
// FormatDesktopEntry's value escape then doubles each backslash again, giving "a\\\\b" in the
// file.
std::string FormatExecValue(const std::vector<std::string>& command) {
    std::string exec;
    for (const std::string& argument : command) {
        // Each quoted argument is at least one character, so exec is empty only before the first
        // one; an empty vector gives an empty value.
        if (!exec.empty()) {
            exec.push_back(' ');
        }
        exec += QuoteArgument(argument);
    }
    return exec;
}

std::string FormatDesktopEntry(const DesktopEntry& entry) {
    // Name and Exec are always written; Type and Terminal are fixed; the other keys appear only
    // when non-empty or set.
    std::string text(kGroup);
    text += "\n";
    text += "Type=Application\n";
    text += Line("Name", entry.name);
    if (!entry.comment.empty()) {
        text += Line("Comment", entry.comment);
    }
    // The quoting of Exec comes first; the value escapes then apply to it.
    text += Line("Exec", FormatExecValue(entry.command));
    if (!entry.workingFolder.empty()) {
        text += Line("Path", entry.workingFolder);
    }
    if (!entry.icon.empty()) {
        text += Line("Icon", entry.icon);
    }
    text += "Terminal=false\n";
    if (entry.autostart) {
        text += "X-GNOME-Autostart-enabled=true\n";
    }
    return text;
}

std::map<std::string, std::string> ParseDesktopEntry(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed runs to the end of the text, and npos then ends the
        // loop.
        const size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Files with CRLF endings lose the carriage return before any other test.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Each header sets inGroup anew, so keys under any other group are skipped; a repeated
            // main group is read again, but emplace keeps the first value of each key.
            inGroup = line == kGroup;
            continue;
        }
        const size_t equals = line.find('=');
        // Lines without '=' are skipped, as are key lines before any header.
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        // Blanks are trimmed only next to '=': Name = App  gives key Name and value App with its
        // trailing blank kept.
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        keys.emplace(std::string(key), UnescapeValue(value));  // the first one counts
    }
    return keys;
}

}  // namespace ShareCode
