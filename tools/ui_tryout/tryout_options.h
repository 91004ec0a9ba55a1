#pragma once

// The command line of ui_tryout:
//   ui_tryout [--png-dir DIR] [--out DIR] [--session video|gif] [--level N]
//             [--jobs N] [--interactive] [--] FILE_OR_FOLDER...
// Numbers keep the program's own limits: a video level 10..100, a GIF level
// 0..100, 1..3 jobs at a time. Inputs must exist.

#include <string>
#include <vector>

namespace tryout {

enum class Session { Video, Gif };

struct TryoutOptions {
    std::string pngDir;  // empty: no pictures
    std::string out;     // empty: the program's default output folder
    Session session = Session::Video;
    int level = -1;  // -1: as the fresh profile has it
    int jobs = -1;   // -1: as the fresh profile has it
    bool interactive = false;
    std::vector<std::string> inputs;  // absolute and normalised
};

enum class Parsed { Run, Help, Bad };

// `error` says what is wrong when the answer is Bad (empty for a missing input list).
Parsed ParseTryoutOptions(int argc, char** argv, TryoutOptions& options, std::string& error);

// The usage text, ending with a line end.
const char* TryoutUsage();

}  // namespace tryout
