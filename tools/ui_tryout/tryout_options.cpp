/*
 * Turns the tool's argument list into TryoutOptions and supplies its usage text.
 * ParseTryoutOptions makes one pass that stores inputs and option values, then checks the combined
 * limits after the loop, so option order does not matter: a --level given before --session is
 * still judged against the final session. Paths for --out, --png-dir and every input are made
 * absolute and lexically normalised, and each input must exist. The answer is Run, Help, or Bad
 * with a message in error.
 */
#include "tools/ui_tryout/tryout_options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tryout {

namespace {

namespace fs = std::filesystem;

// Accepts only a whole base-10 number. errno catches values out of long's range, end != text
// rejects an empty or non-numeric start, and *end == '\0' rejects trailing text. So "12" passes
// while "12x" and "" fail.
bool ParseInt(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// When fs::absolute reports an error, the path is kept as given but is still normalised, so
// "a/./b/../c" becomes "a/c" either way.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

}  // namespace

const char* TryoutUsage() {
    return "usage: ui_tryout [--png-dir DIR] [--out DIR] [--session video|gif] [--level N]\n"
           "                 [--jobs N] [--interactive] [--] FILE_OR_FOLDER...\n"
           "Drives the program's main window as a person would, on a fresh settings\n"
           "profile: drops the inputs, sets the session, level, jobs at a time and output\n"
           "folder, compresses all and opens the output folder from the end report.\n"
           "Prints one line per row and a summary as batch_run does; steps, rejected\n"
           "files and pictures go to the error output. Offscreen unless --interactive.\n"
           "Exit code 0 when every accepted row succeeded, 1 otherwise, 2 for bad options.\n";
}

Parsed ParseTryoutOptions(int argc, char** argv, TryoutOptions& options, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails its branch test and ends in the final
        // branch as "unknown option".
        const bool hasValue = i + 1 < argc;
        long value = 0;
        // Anything not starting with "--" is an input, and so is every argument after a bare "--".
        // A lone "-" therefore counts as an input.
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            return Parsed::Help;
        } else if (arg == "--interactive") {
            options.interactive = true;
        } else if ((arg == "--png-dir" || arg == "--out") && hasValue) {
            (arg == "--out" ? options.out : options.pngDir) = Absolute(argv[++i]);
        } else if (arg == "--session" && hasValue) {
            const std::string session = argv[++i];
            if (session != "video" && session != "gif") {
                error = "unknown session " + session;
                return Parsed::Bad;
            }
            options.session = session == "gif" ? Session::Gif : Session::Video;
        } else if ((arg == "--level" || arg == "--jobs") && hasValue) {
            // Both --level and --jobs accept 0..100 here. The tighter limits for each option are
            // checked after the loop, so --jobs 5 passes here and fails below.
            if (!ParseInt(argv[++i], value) || value < 0 || value > 100) {
                error = arg + " needs a number";
                return Parsed::Bad;
            }
            (arg == "--level" ? options.level : options.jobs) = static_cast<int>(value);
        } else {
            error = "unknown option " + arg;
            return Parsed::Bad;
        }
    }
    // -1 means the option was not given, and such an option skips its check.
    if (options.jobs != -1 && (options.jobs < 1 || options.jobs > 3)) {
        error = "--jobs must be 1..3";
        return Parsed::Bad;
    }
    // Level 0 is the GIF session's "Original quality"; a video level starts at 10.
    if (options.level != -1 && options.session == Session::Video && options.level < 10) {
        error = "--level must be 10..100 (0..100 for gif)";
        return Parsed::Bad;
    }
    // No inputs gives Bad with error left untouched.
    if (options.inputs.empty()) return Parsed::Bad;
    // Each input is replaced by its absolute form before the check, so both the message and later
    // users see the normalised path. The first missing input stops the parse.
    for (std::string& input : options.inputs) {
        input = Absolute(input);
        std::error_code missing;
        if (!fs::exists(input, missing)) {
            error = "no such file or folder: " + input;
            return Parsed::Bad;
        }
    }
    return Parsed::Run;
}

}  // namespace tryout
