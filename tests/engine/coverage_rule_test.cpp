// When a finished conversion counts as short of its source: the AVI main
// header's length and cut flag, the rule that weighs them, and a cut source
// converted to what it still holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/log.h>
}

#include "engine/info/avi_header.h"
#include "engine/pipeline/coverage.h"
#include "engine/pipeline/task_runner.h"
#include "support/test_media.h"

namespace {

constexpr int64_t kSecond = 1000000;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A file cut anywhere, even in its last bytes, says so; the length the
// writer announced stays readable while the header list is whole.
TEST(AviHeader, TellsTheAnnouncedLengthAndACut) {
    fhtest::TempDir dir;
    const std::string whole = dir.File("whole.avi");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=160x120:rate=25 -t 6 -c:v mpeg4 '" +
                           whole + "'")
                              .c_str()),
              0);
    const std::string bytes = ReadAll(whole);
    struct Case {
        const char* name;
        size_t size;
        bool cut;
    };
    const Case cases[] = {
        {"whole", bytes.size(), false},
        {"95 %", bytes.size() * 95 / 100, true},
        {"last byte gone", bytes.size() - 1, true},
        {"10 %", bytes.size() / 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("cut.avi");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, c.size);
        const MCAviHeader header = MCReadAviHeader(path);
        EXPECT_EQ(header.announcedUs, 6 * kSecond);
        EXPECT_EQ(header.cut, c.cut);
    }
    EXPECT_EQ(MCReadAviHeader(dir.File("missing.avi")).announcedUs, -1);
}

// Only a result below nine tenths ends early, and only when the source was
// not got through: it was read short, reads failed, or it says it was cut.
// A result that reaches the tolerance is whole, also from a cut file that
// measures a little more written than it announces.
TEST(EndsEarly, AResultBelowTheToleranceThatWasNotGotThrough) {
    struct Case {
        const char* name;
        int64_t announced;
        int64_t read;
        int64_t written;
        int64_t readFailures;
        bool cut;
        bool endsEarly;
    };
    const Case cases[] = {
        {"cut, 95 % written", 100, 95, 95, 0, true, false},
        {"cut, all written", 100, 100, 100, 0, true, false},
        {"cut, a little more written than announced", 100, 101, 101, 0, true, false},
        {"cut, 90 % written", 100, 90, 90, 0, true, false},
        {"cut, read through, 85 % written", 100, 100, 85, 0, true, true},
        {"cut, 50 % read and written", 100, 50, 50, 0, true, true},
        {"cut, no length announced", -1, 95, 95, 0, true, false},
        {"95 % read and written", 100, 95, 95, 0, false, false},
        {"85 % read and written", 100, 85, 85, 0, false, true},
        {"read through, 85 % written", 100, 100, 85, 0, false, false},
        {"read through with failures, 85 % written", 100, 100, 85, 2, false, true},
        {"no length announced", -1, 10, 10, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCCoverage coverage;
        coverage.announcedUs = c.announced < 0 ? -1 : c.announced * kSecond / 10;
        coverage.readUs = c.read * kSecond / 10;
        coverage.writtenUs = c.written * kSecond / 10;
        coverage.readFailures = c.readFailures;
        coverage.sourceCut = c.cut;
        EXPECT_EQ(EndsEarly(coverage), c.endsEarly);
    }
}

// A file cut through its pictures ends in one that does not decode. The
// pictures before it, and those an encoder with lookahead still holds, are
// written all the same: the run ends early with what could be read, not with
// "no pictures".
TEST(EndsEarly, ACutSourceKeepsThePicturesBeforeItsBrokenEnd) {
    av_log_set_level(AV_LOG_QUIET);
    fhtest::TempDir dir;
    const std::string whole = dir.File("whole.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                           "-movflags +faststart '" +
                           whole + "'")
                              .c_str()),
              0);
    const std::string bytes = ReadAll(whole);
    const std::string cut = dir.File("cut.mp4");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const char* const presets[] = {"veryfast", "medium", "veryslow"};
    for (const char* preset : presets) {
        SCOPED_TRACE(preset);
        MCConvertParam param;
        param.useHwEncoder = false;
        param.allowStreamCopy = false;
        param.codecIds[0] = AV_CODEC_ID_H264;
        param.videoOptions["preset"] = preset;
        MCTaskRunner runner;
        EXPECT_EQ(runner.Convert(cut, dir.File("out.mp4"), param, nullptr),
                  kMCErrorSourceEndsEarly);
        const MCCoverage coverage = runner.GetCoverage();
        EXPECT_GT(coverage.readUs, kSecond);
        EXPECT_GE(coverage.writtenUs, coverage.readUs - kSecond / 5);
    }
}

}  // namespace
