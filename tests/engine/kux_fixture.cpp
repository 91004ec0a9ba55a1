/*
 * Writes synthetic kux files and FLV clips for the importer tests. MakeKux asks SegmentOffsets
 * where each segment goes and MakeIndex for the index bytes, writes both into a sparse file with
 * WriteAt, and then sets the final length. The KuxOptions that cut or pad the file take effect at
 * that last step. MakeIndex builds each entry with Entry and Hex2 and applies the ordering and
 * entry faults. MakeFlvClips builds one ffmpeg filter graph and command line and runs it through
 * RunFfmpeg, and ReadFile loads the clips it makes.
 */
#include "kux_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

extern char** environ;

namespace kuxtest {

namespace {

// Length of one entry before its continuation byte; every field position Entry writes lies inside
// it.
constexpr int kEntrySize = 216;

// Two hex digits of the low byte only, so 10 gives "0A" ("0a" with lower), and 266 gives "0A" too.
std::string Hex2(int value, bool lower) {
    char text[3] = {};
    std::snprintf(text, sizeof text, lower ? "%02x" : "%02X", value & 0xFF);
    return text;
}

// Fills the entry with 0x11 bytes, then writes the size as five big-endian bytes at 73 (100000 =
// 0x186A0 gives 00 00 01 86 A0), the kind at 117, the two-character count at 124, the upper-case
// index at 126 and, for flv, "flv" at 185. The replacements keep the entry at 216 bytes as long as
// count has two characters.
std::string Entry(char kind, int64_t size, const std::string& count, int index, bool flv) {
    std::string entry(kEntrySize, '\x11');
    for (int i = 0; i < 5; ++i) {
        entry[73 + i] = static_cast<char>((size >> (8 * (4 - i))) & 0xFF);
    }
    entry[117] = kind;
    entry.replace(124, 2, count);
    entry.replace(126, 2, Hex2(index, false));
    if (flv) entry.replace(185, 3, "flv");
    return entry;
}

// Deleter that closes the FILE in MakeKux on every return path.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Seeks to an absolute offset before writing, and seeking past the end leaves a hole that reads as
// zeros. Returns false if the seek fails or the write is short.
bool WriteAt(std::FILE* file, int64_t offset, const std::string& bytes) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// The first segment starts at kDataOffset, and each later one starts at the previous end rounded
// up to kBlock. Any segment then moves on by its zeroBlocks count of blocks. With sizes {100000,
// 70000, 5000} and zeroBlocks {0, 2, 1}, the offsets are 0xE40000, then 0xE40000 + 131072 +
// 131072, then that plus 131072 + 65536. Segments past the end of zeroBlocks get no gap.
std::vector<int64_t> SegmentOffsets(const std::vector<int64_t>& sizes, const KuxOptions& options) {
    std::vector<int64_t> offsets;
    int64_t position = kDataOffset;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            position += sizes[i - 1];
            position = (position + kBlock - 1) / kBlock * kBlock;
        }
        if (i < options.zeroBlocks.size()) position += options.zeroBlocks[i] * kBlock;
        offsets.push_back(position);
    }
    return offsets;
}

// Builds an 18-byte header of 0x22 bytes followed by the entries, each with a continuation byte of
// 1, or 0 after the last. The count field holds the real segment count even when an entry is
// dropped or repeated.
std::string MakeIndex(const std::vector<int64_t>& sizes, const KuxOptions& options) {
    const int count = static_cast<int>(sizes.size());
    const std::string countText = options.lowerCaseCount ? "0a" : Hex2(count, false);
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
        // A segment that is both dropped and duplicated is written once.
        if (i != options.dropIndex) order.push_back(i);
        if (i == options.duplicateIndex) order.push_back(i);
    }
    // For three segments the order becomes 2,1,0 and then 1,2,0, so no entry keeps its place; two
    // segments are only reversed.
    if (options.shuffle) std::reverse(order.begin(), order.end());
    if (options.shuffle && order.size() > 2) std::swap(order[0], order[1]);

    std::vector<std::string> entries;
    for (int index : order) {
        entries.push_back(
            Entry('F', sizes[static_cast<size_t>(index)], countText, index, options.singleFlv));
    }
    // The kind is changed after ordering, so with shuffle the 'K' lands on whichever segment is
    // written second.
    if (options.kEntry && entries.size() > 1) entries[1][117] = 'K';

    std::string index(18, '\x22');
    for (size_t i = 0; i < entries.size(); ++i) {
        index += entries[i];
        index += i + 1 < entries.size() ? '\x01' : '\x00';
        // The junk goes right after the first entry's continuation byte: 151 bytes with kind 'J'
        // at 117 and its only '(' as the last byte, at 150.
        if (options.junkEntry && i == 0) {
            // A non-segment entry; the next entry follows its first '('.
            std::string junk(kEntrySize, 'j');
            junk[117] = 'J';
            junk[150] = '(';
            junk.resize(151);
            index += junk;
        }
    }
    return index;
}

// Sizes come from the segment contents, so the index and the offsets match the data written.
bool MakeKux(const std::string& path, const std::vector<std::string>& segments,
             const KuxOptions& options) {
    std::vector<int64_t> sizes;
    for (const std::string& segment : segments)
        sizes.push_back(static_cast<int64_t>(segment.size()));
    const std::vector<int64_t> offsets = SegmentOffsets(sizes, options);

    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!WriteAt(file.get(), kIndexOffset, MakeIndex(sizes, options))) return false;
    // Starting at kDataOffset keeps the file at least that long even when every segment is empty.
    int64_t end = kDataOffset;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!WriteAt(file.get(), offsets[i], segments[i])) return false;
        end = std::max(end, offsets[i] + sizes[i]);
    }
    // The overrides run in this order, so forceSize beats lastBeyondEof, which beats cutLast. The
    // first two need at least one segment for offsets.back().
    if (options.cutLast > 0) end = offsets.back() + sizes.back() - options.cutLast;
    if (options.lastBeyondEof) end = offsets.back();
    if (options.forceSize >= 0) end = options.forceSize;
    // Buffered bytes must reach the file before ftruncate; otherwise fclose would write them
    // later, past a cut, and make the file long again.
    if (std::fflush(file.get()) != 0) return false;
    // ftruncate both shrinks and extends, so end sets the final length either way, and any
    // extension reads as zeros.
    return ftruncate(fileno(file.get()), static_cast<off_t>(end)) == 0;
}

// The prepended flags keep ffmpeg off stdin, make it print only errors and let it overwrite
// outputs.
bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ffmpeg",    "-nostdin", "-hide_banner",
                                    "-loglevel", "error",    "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must stay alive and unchanged until posix_spawnp
    // returns.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp finds ffmpeg through PATH and passes on the caller's environment.
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child killed by a signal counts as a failure, like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> MakeFlvClips(const std::string& folder,
                                      const std::vector<ClipSpec>& specs) {
    int seconds = 0;
    // The sources run one second past the latest clip start, so clip seconds {0,1,2,3} need a
    // four-second source.
    for (const ClipSpec& spec : specs) seconds = std::max(seconds, spec.second + 1);
    const std::string count = std::to_string(specs.size());
    // For two clips the graph starts "[0:v]split=2[v0][v1];[1:a]asplit=2[a0][a1]", giving each
    // clip its own copy of each input stream.
    std::string graph = "[0:v]split=" + count;
    for (size_t i = 0; i < specs.size(); ++i) graph += "[v" + std::to_string(i) + "]";
    graph += ";[1:a]asplit=" + count;
    for (size_t i = 0; i < specs.size(); ++i) graph += "[a" + std::to_string(i) + "]";
    for (size_t i = 0; i < specs.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string from = std::to_string(specs[i].second);
        const std::string to = std::to_string(specs[i].second + 1);
        std::string size = specs[i].size;
        // The scale filter takes width:height, so "176x144" becomes "176:144".
        std::replace(size.begin(), size.end(), 'x', ':');
        // Each clip keeps [second, second+1) of both streams and restarts its timestamps at zero.
        graph += ";[v" + n + "]trim=" + from + ":" + to + ",setpts=PTS-STARTPTS,scale=" + size +
                 "[ov" + n + "]";
        graph += ";[a" + n + "]atrim=" + from + ":" + to + ",asetpts=PTS-STARTPTS[oa" + n + "]";
    }
    std::vector<std::string> args = {
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=160x120:rate=25:duration=" + std::to_string(seconds),
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
        "-filter_complex",
        graph,
    };
    std::vector<std::string> paths;
    // Per-output options come before the output path they apply to, so each clip gets its own map
    // and the same codec settings.
    for (size_t i = 0; i < specs.size(); ++i) {
        const std::string n = std::to_string(i);
        paths.push_back(folder + "/clip" + n + ".flv");
        args.push_back("-map");
        args.push_back("[ov" + n + "]");
        args.push_back("-map");
        args.push_back("[oa" + n + "]");
        for (const char* arg : {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "10",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "flv"}) {
            args.push_back(arg);
        }
        args.push_back(paths.back());
    }
    // Any ffmpeg failure gives an empty list, never a partial one.
    return RunFfmpeg(args) ? paths : std::vector<std::string>();
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kuxtest
