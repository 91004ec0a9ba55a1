// When a finished conversion counts as short of its source: the AVI main
// header's length and cut flag, and the rule that weighs them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/info/avi_header.h"
#include "engine/pipeline/coverage.h"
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

// A source that says it was cut ends early at any share; without that
// knowledge only a result below nine tenths that was not read through does.
TEST(EndsEarly, ACutSourceAtAnyShareOtherwiseTheToleranceRule) {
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
        {"cut, 95 % written", 100, 95, 95, 0, true, true},
        {"cut, all written", 100, 100, 100, 0, true, true},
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

}  // namespace
