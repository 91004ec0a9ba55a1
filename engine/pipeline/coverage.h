#pragma once

// How much of its source a finished conversion holds. A cut download, a
// truncated file or damaged packets end the reading early while the run
// itself "succeeds"; the measure tells such a result from a whole one.

#include <cstdint>

extern "C" {
#include <libavutil/error.h>
}

class StateMachine;

// The code of a run whose output holds clearly less than its source announces.
inline constexpr int kMCErrorSourceEndsEarly = FFERRTAG('S', 'E', 'N', 'D');

struct MCCoverage {
    int64_t announcedUs = -1;  // the source's own length (container, else streams); -1 unknown
    int64_t readUs = -1;       // from the source's start to the end of the last packet read
    int64_t writtenUs = -1;    // from the first written timestamp to the end of the last
    int64_t readFailures = 0;
    int64_t decodeFailures = 0;
    int64_t frameUs = 0;  // one picture of the converted video; 0 without one
    // The file itself says it was longer: it ends before the size its
    // container gives.
    bool sourceCut = false;
};

// Share of the announced length below which an output counts as short, for
// sources that announce their length loosely.
inline constexpr double kMCCoverageTolerance = 0.9;

// What the output of a cut source may lack of the announced length: two
// pictures, and never less than this.
inline constexpr int64_t kMCCutSlackUs = 100000;

// The measure of a machine that has run; the demuxer must still be open.
MCCoverage MeasureCoverage(const StateMachine& machine);

// A source that says it was cut (`sourceCut`) ends early unless the output
// reaches its announced length within two pictures (`kMCCutSlackUs` at
// least): what was lost may be only its index, never its last seconds.
// Otherwise the output covers less than the tolerance of the announced
// length, and reading or decoding did not get through the source: reads or
// decodes failed, or the packets read end short of it. A source that
// announces no length is judged by what it holds, and is never short.
bool EndsEarly(const MCCoverage& coverage);
