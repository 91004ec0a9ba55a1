#pragma once

// The length an AVI file announces in its main header. FFmpeg builds the
// length of an AVI from the packets it finds when the index is missing, so a
// cut file seems to announce only what it still holds; the main header keeps
// the frame count and rate the writer put there.

#include <cstdint>
#include <string>
#include <vector>

struct MCAviHeader {
    // The main header's frame count (the OpenDML header's, when the file has
    // one) times its microseconds per frame; -1 when the file is no AVI, its
    // header list does not read, or either value is 0.
    int64_t announcedUs = -1;
    // Each stream's own length by its stream header (its length in blocks
    // times their duration), in the order of the headers; -1 where it states
    // none. An audio track may end before the pictures do.
    struct Stream {
        bool video = false;
        bool audio = false;
        int64_t lengthUs = -1;
    };
    std::vector<Stream> streams;
    // The file ends before one of its RIFF chunks (OpenDML: "AVIX" parts
    // follow the first), or before an index its OpenDML super index names:
    // it was cut.
    bool cut = false;
};

class MCByteSource;

// The header of the AVI file at the UTF-8 path.
MCAviHeader MCReadAviHeader(const std::string& path);
// The same from bytes read by position.
MCAviHeader MCReadAviHeader(MCByteSource& source);
