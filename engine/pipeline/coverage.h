#pragma once

// How much of its source a finished conversion holds. A cut download, a
// truncated file or damaged packets end the reading early while the run
// itself "succeeds"; the measure tells such a result from a whole one.

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

class StateMachine;

// The code of a run whose output holds clearly less than its source announces.
inline constexpr int kMCErrorSourceEndsEarly = FFERRTAG('S', 'E', 'N', 'D');

// One stream the output carries, against what its source gives for it.
struct MCStreamCoverage {
    int kind = -1;           // AVMediaType
    int64_t lengthUs = -1;   // the source's length of this stream; -1 unknown
    int64_t writtenUs = -1;  // from its first written timestamp to the end of its last
    int64_t slackUs = 0;     // what it may lack when the source is cut
    // The container states this length exactly (stated_lengths.h): it is held
    // whether or not the file is cut.
    bool stated = false;
};

struct MCCoverage {
    int64_t announcedUs = -1;  // the source's own length (container, else streams); -1 unknown
    // The container states its whole length exactly: the output reaches it
    // within two pictures, and then every packet was read.
    bool announcedStated = false;
    int64_t readUs = -1;     // from the source's start to the end of the last packet read
    int64_t writtenUs = -1;  // the whole output: its first written timestamp to its last end
    int64_t readFailures = 0;
    int64_t decodeFailures = 0;
    int64_t frameUs = 0;  // one picture of the converted video; 0 without one
    // The file itself says it was longer: it ends before the size its
    // container gives. Asked only of a source whose output came up short.
    bool sourceCut = false;
    // The video and audio streams of the output; without them the whole
    // output stands for every stream.
    std::vector<MCStreamCoverage> streams;
};

// Share of the announced length below which an output counts as short, for
// sources that announce their length loosely.
inline constexpr double kMCCoverageTolerance = 0.9;

// What a stream of a cut source's output may lack of its length: two
// pictures of video, and never less than this; this of any other stream.
inline constexpr int64_t kMCCutSlackUs = 100000;

// The measure of a machine that ran to its end; the demuxer must still be
// open. It reads the source only where the FFmpeg context cannot tell: an
// AVI's or an SWF's header, an Ogg file's last pages when one stream ends
// before another, and whether the file is cut (`MCIsCutFile`) only when
// some stream came up short (`ShortOfItsLength`), so a whole result never
// has its source walked.
MCCoverage MeasureCoverage(const StateMachine& machine);

// Some stream of the output (the whole output, without streams) lacks more
// of its length than a cut source may lose: two pictures of video, never
// less than `kMCCutSlackUs`, and `kMCCutSlackUs` of anything else. A stream
// without a stated length of its own is not counted once the output reaches
// a stated whole length: every packet was read, it simply ends earlier.
bool ShortOfItsLength(const MCCoverage& coverage);

// A stream with a stated length, or an output short of a stated whole
// length, ends early by the same slack, whatever follows in the file (zeros
// or junk in place of its end read as a whole file). A source that says it
// was cut (`sourceCut`) ends early unless every stream of the output reaches
// that stream's length within its slack: what was lost may be only its
// index, never its last seconds, of any stream. Otherwise the output covers
// less than the tolerance of the announced length, and reading or decoding
// did not get through the source: reads or decodes failed, or the packets
// read end short of it. A source that announces no length is judged by what
// it holds, and is never short.
bool EndsEarly(const MCCoverage& coverage);

// What a source that ends early could be read to, as told to the user: the
// least span of the streams held short; otherwise the whole output's span.
int64_t CoveredUs(const MCCoverage& coverage);
