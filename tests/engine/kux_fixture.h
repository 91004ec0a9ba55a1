#pragma once

// Builds ".kux" cache files for tests, after the layout the importer reads:
// a lead-in up to 0xA00000, an 18-byte index header and 217-byte entries
// (216 bytes and a continuation byte), segment data from 0xE40000 on, each
// further segment on a 64-KiB boundary. Files are sparse: the lead-in and
// the gaps cost no disk space.

#include <cstdint>
#include <string>
#include <vector>

namespace kuxtest {

constexpr int64_t kIndexOffset = 0xA00000;
constexpr int64_t kDataOffset = 0xE40000;
constexpr int64_t kBlock = 65536;

struct KuxOptions {
    bool shuffle = false;         // entries in a scrambled order
    int dropIndex = -1;           // this segment gets no entry
    int duplicateIndex = -1;      // this segment's entry is written twice
    bool kEntry = false;          // the second entry is of kind 'K'
    bool lowerCaseCount = false;  // the count field is written "0a"
    bool singleFlv = false;       // one entry marked "flv": the data is one segment
    bool junkEntry = false;       // a non-segment entry with a '(' after the first
    std::vector<int> zeroBlocks;  // per segment: zero 64-KiB blocks before it
    int64_t cutLast = 0;          // the last segment ends this many bytes short
    bool lastBeyondEof = false;   // the file ends where the last segment would start
    int64_t forceSize = -1;       // the file gets exactly this size
};

// Where each segment starts for these sizes and options.
std::vector<int64_t> SegmentOffsets(const std::vector<int64_t>& sizes, const KuxOptions& options);

// Writes the kux file; each segment is the byte content given. False when
// the file cannot be written.
bool MakeKux(const std::string& path, const std::vector<std::string>& segments,
             const KuxOptions& options = {});

// Just the index bytes (header and entries) as MakeKux writes them at 0xA00000.
std::string MakeIndex(const std::vector<int64_t>& sizes, const KuxOptions& options = {});

// Runs ffmpeg with the arguments (no shell); true when it exits with 0.
bool RunFfmpeg(const std::vector<std::string>& args);

struct ClipSpec {
    int second;        // the second of the source the clip shows
    std::string size;  // "160x120"
};

// FLV clips (H.264 with B-frames + AAC, 25 fps, 1 s each) of one testsrc2 /
// sine source, made by one ffmpeg run into folder: clip i is "clip<i>.flv"
// and shows second specs[i].second. The paths; empty on failure.
std::vector<std::string> MakeFlvClips(const std::string& folder,
                                      const std::vector<ClipSpec>& specs);

std::string ReadFile(const std::string& path);

}  // namespace kuxtest
