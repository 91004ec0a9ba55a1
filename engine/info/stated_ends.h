#pragma once

// What a container states about where its streams end, where FFmpeg does
// not tell: an uncompressed SWF's frame count, and whether an Ogg file's
// streams closed with their end-of-stream pages.

#include <cstdint>
#include <string>

class MCByteSource;

// The picture length an uncompressed SWF header states (its frame count
// over its frame rate), in microseconds; -1 when it is no such file or
// states none. Compressed ones hide the count inside their compressed part.
int64_t MCSwfStatedUs(MCByteSource& source);
int64_t MCSwfStatedUs(const std::string& path);

enum class MCOggEnds {
    kClosed,    // every stream on the last pages ended with its end page
    kOpen,      // some stream's last page there says it goes on
    kNotKnown,  // no page found near the end (junk longer than a block)
};

// Reads one block at the end of the file: the last page of each stream
// found there tells whether that stream ended; an end page that is not
// whole (cut, or zeros in place of its end) ends nothing.
MCOggEnds MCOggStreamEnds(MCByteSource& source);
MCOggEnds MCOggStreamEnds(const std::string& path);
