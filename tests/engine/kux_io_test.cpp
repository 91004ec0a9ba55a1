/*
 * Tests KuxIOContext at two levels. The first half feeds MakeIndex bytes, padded as they would be
 * by the read at 0xA00000, to the static ParseIndex. It checks either the segment sizes in index
 * order or the AVERROR code of the refusal, including limits on how far the parser reads. The
 * second half writes whole files with MakeKux and calls Open, which must return an AVIOContext
 * that reads, sizes and seeks exactly one segment, or null for any file that is not a complete kux
 * file.
 */
#include "engine/cache_import/kux_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "kux_fixture.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using kuxtest::KuxOptions;

// The buffer is freed through the context first, because avio may have replaced the one it was
// given and the context is needed to find it.
struct AvioFree {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioFree>;

// Recognisable bytes; the first four are never zero.
std::string Pattern(size_t size, char tag) {
    // Each byte is (i*7 + tag) % 251 + 1, which lies in 1 to 251; with tag 'A', byte 1 is 73. The
    // first byte is the tag itself, so segments differ from their first byte.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + tag) % 251 + 1);
    bytes[0] = tag;
    return bytes;
}

// Reads 64 KiB at a time until avio_read returns 0 or an error, so the result ends where the
// context reports its end.
std::string ReadAll(AVIOContext* context) {
    std::string bytes;
    std::vector<unsigned char> chunk(65536);
    while (true) {
        const int got = avio_read(context, chunk.data(), static_cast<int>(chunk.size()));
        if (got <= 0) break;
        bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// The index parser on the bytes read from 0xA00000.

struct IndexCase {
    const char* name;
    KuxOptions options;
    std::vector<int64_t> sizes;
    int result;                     // 0, or the refusal
    std::vector<int64_t> expected;  // sizes in index order after parsing
};

class KuxIndexTest : public ::testing::TestWithParam<IndexCase> {};

// File size passed to ParseIndex; the single-flv case derives its one segment's size from it.
constexpr int64_t kFileSize = 0x2000000;

TEST_P(KuxIndexTest, ParsesOrRefuses) {
    const IndexCase& c = GetParam();
    std::string index = kuxtest::MakeIndex(c.sizes, c.options);
    index.resize(index.size() + 4096, '\0');  // what follows the index in the read
    std::vector<KuxSegment> segments;
    bool single = false;
    // single is filled in together with segments; only the result and the sizes are checked.
    const int result =
        KuxIOContext::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()),
                                 static_cast<int64_t>(index.size()), kFileSize, &segments, &single);
    EXPECT_EQ(result, c.result);
    // On a refusal the segments are not inspected.
    if (c.result != 0) return;
    std::vector<int64_t> sizes;
    for (const KuxSegment& segment : segments) sizes.push_back(segment.size);
    EXPECT_EQ(sizes, c.expected);
}

void PrintTo(const IndexCase& c, std::ostream* out) {
    *out << c.name;
}

KuxOptions With(void (*set)(KuxOptions&)) {
    KuxOptions options;
    set(options);
    return options;
}

// Sizes that are not multiples of 64 KiB, given in index order and also expected back in that
// order.
const std::vector<int64_t> kThree = {100000, 70000, 5000};

// Shuffled entries must come back in index order, and a dropped, repeated or 'K' entry is refused
// with AVERROR_UNKNOWN. With singleFlv the one segment runs from KuxIOContext::kDataOffset to
// kFileSize, whatever the size fields say.
INSTANTIATE_TEST_SUITE_P(
    Cases, KuxIndexTest,
    ::testing::Values(
        IndexCase{"InOrder", {}, kThree, 0, kThree},
        IndexCase{"Shuffled", With([](KuxOptions& o) { o.shuffle = true; }), kThree, 0, kThree},
        IndexCase{"MissingIndex",
                  With([](KuxOptions& o) { o.dropIndex = 1; }),
                  kThree,
                  AVERROR_UNKNOWN,
                  {}},
        IndexCase{"RepeatedIndex",
                  With([](KuxOptions& o) { o.duplicateIndex = 1; }),
                  kThree,
                  AVERROR_UNKNOWN,
                  {}},
        IndexCase{
            "KEntry", With([](KuxOptions& o) { o.kEntry = true; }), kThree, AVERROR_UNKNOWN, {}},
        IndexCase{"LowerCaseCountIsOne",
                  With([](KuxOptions& o) { o.lowerCaseCount = true; }),
                  {4000},
                  0,
                  {4000}},
        IndexCase{"FlvIsOneSegmentBehindTheLeadIn",
                  With([](KuxOptions& o) { o.singleFlv = true; }),
                  kThree,
                  0,
                  {kFileSize - KuxIOContext::kDataOffset}},
        IndexCase{"JunkEntryWithParenthesis", With([](KuxOptions& o) { o.junkEntry = true; }),
                  kThree, 0, kThree}),
    [](const ::testing::TestParamInfo<IndexCase>& param) { return std::string(param.param.name); });

// Parses without padding, so the bytes given are the whole read.
int Parse(const std::string& index, std::vector<KuxSegment>* segments) {
    bool single = false;
    return KuxIOContext::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()),
                                    static_cast<int64_t>(index.size()), kFileSize, segments,
                                    &single);
}

TEST(KuxIndex, AnIndexFieldThatIsNoHexNumberCountsAsZero) {
    std::string index = kuxtest::MakeIndex({5000});
    // Overwrites the index field of the first entry, which starts after the 18-byte header; the
    // entry is still taken as segment 0.
    index.replace(18 + 126, 2, "zz");
    std::vector<KuxSegment> segments;
    ASSERT_EQ(Parse(index, &segments), 0);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].size, 5000);
}

TEST(KuxIndex, NeverReadsPastTheBytesGiven) {
    // Entries that go on to the end of the read, an entry cut by it, and a
    // junk entry without any '(' behind it are refused, not read beyond.
    const std::string full = kuxtest::MakeIndex(kThree);
    std::vector<KuxSegment> segments;
    // Dropping the final continuation byte, or cutting the first entry after 100 bytes, leaves an
    // entry without its end.
    EXPECT_EQ(Parse(full.substr(0, full.size() - 1), &segments), AVERROR_INVALIDDATA);
    EXPECT_EQ(Parse(full.substr(0, 18 + 100), &segments), AVERROR_INVALIDDATA);

    // Valid entries whose continuation bytes promise more up to the end.
    std::string endless = full.substr(0, 18);
    // Each entry claims a count of 0xFF and ends with a continuation byte of 1, so the parser
    // keeps looking for entries until the bytes run out.
    for (const char* index : {"00", "01", "02"}) {
        std::string entry = full.substr(18, 216);
        entry.replace(124, 2, "FF");
        entry.replace(126, 2, index);
        endless += entry + '\x01';
    }
    EXPECT_EQ(Parse(endless, &segments), AVERROR_INVALIDDATA);

    // Header and first entry with its continuation byte of 1, followed by a 216-byte junk entry
    // that holds no '('.
    std::string junk = full.substr(0, 18 + 217);
    std::string noParenthesis(216, 'j');
    noParenthesis[117] = 'J';
    junk += noParenthesis;
    EXPECT_EQ(Parse(junk, &segments), AVERROR_INVALIDDATA);
}

// ---------------------------------------------------------------------------
// Segments served through the I/O context.

class KuxFile : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
    // returns a value.
    std::string Make(const std::string& name, const std::vector<std::string>& segments,
                     const KuxOptions& options = {}) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(kuxtest::MakeKux(path, segments, options));
        return path;
    }

    fhtest::TempDir dir;
};

TEST_F(KuxFile, EachSegmentReadsAsAFileOfItsOwn) {
    const std::vector<std::string> segments = {Pattern(100000, 'A'), Pattern(70000, 'B'),
                                               Pattern(5000, 'C')};
    KuxOptions options;
    // Two zero blocks before segment 1 and one before segment 2, with the entries written out of
    // order.
    options.zeroBlocks = {0, 2, 1};
    options.shuffle = true;
    const std::string path = Make("three.kux", segments, options);

    KuxIOContext io;
    const std::wstring wide = platform::Utf8ToWide(path);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Open takes a segment number in index order and sets segmentCount.
        AvioPtr context(io.Open(wide, i));
        ASSERT_TRUE(context);
        EXPECT_EQ(io.segmentCount, 3);
        EXPECT_EQ(avio_size(context.get()), static_cast<int64_t>(segments[i].size()));
        // Exactly the segment: neither the padding nor the next segment.
        const std::string read = ReadAll(context.get());
        EXPECT_EQ(read.size(), segments[i].size());
        EXPECT_TRUE(read == segments[i]);
        // Reading to the end must also set EOF, so no bytes beyond the segment were offered.
        EXPECT_TRUE(avio_feof(context.get()));

        // Positions count from the segment start, so seeking to 10 reads bytes 10 to 13 of segment
        // i.
        EXPECT_EQ(avio_seek(context.get(), 10, SEEK_SET), 10);
        unsigned char four[4] = {};
        ASSERT_EQ(avio_read(context.get(), four, 4), 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 4), segments[i].substr(10, 4));
    }
    // Segment 1 is looked for behind segment 0 rounded up to 64 KiB, then
    // past the zero blocks.
    const std::vector<int64_t> offsets = kuxtest::SegmentOffsets({100000, 70000, 5000}, options);
    ASSERT_EQ(io.Segments().size(), 3u);
    // 100000 rounds up to 131072, two 64-KiB blocks, and then the two zero blocks follow.
    EXPECT_EQ(offsets[1], KuxIOContext::kDataOffset + 131072 + 2 * 65536);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(io.Segments()[i].offset, offsets[i]);
    // Number 3 is past the three segments, so Open refuses it.
    EXPECT_EQ(AvioPtr(io.Open(wide, 3)), nullptr);
}

TEST_F(KuxFile, OneSegmentFileReportsTheSizeBehindTheLeadIn) {
    KuxOptions options;
    options.singleFlv = true;
    const std::string segment = Pattern(300000, 'S');
    const std::string path = Make("single.kux", {segment}, options);

    KuxIOContext io;
    AvioPtr context(io.Open(platform::Utf8ToWide(path), 0));
    ASSERT_TRUE(context);
    EXPECT_EQ(io.segmentCount, 1);
    // MakeKux ends the file right after the segment, so the size behind the lead-in equals the
    // segment length.
    EXPECT_EQ(avio_size(context.get()), static_cast<int64_t>(segment.size()));
    const int64_t last = static_cast<int64_t>(segment.size()) - 4;
    // Seeks to four bytes before the end; reading on returns just those four bytes.
    EXPECT_EQ(avio_seek(context.get(), last, SEEK_SET), last);
    EXPECT_TRUE(ReadAll(context.get()) == segment.substr(segment.size() - 4));
}

TEST_F(KuxFile, UpperCaseExtensionIsAccepted) {
    const std::string path = Make("upper.KUX", {Pattern(5000, 'U')});
    KuxIOContext io;
    EXPECT_TRUE(AvioPtr(io.Open(platform::Utf8ToWide(path), 0)));
}

TEST_F(KuxFile, RefusesWhatIsNoCompleteKuxFile) {
    const std::vector<std::string> two = {Pattern(100000, 'A'), Pattern(5000, 'B')};
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> segments;
        KuxOptions options;
    };
    // Each case is one way a file can fail, and each must be refused for both segment 0 and
    // segment 1.
    std::vector<Case> cases(7);
    cases[0] = {"below the data start", "short.kux", {}, {}};
    cases[0].options.forceSize = KuxIOContext::kDataOffset - 1;
    cases[0].options.singleFlv = true;
    // forceSize cuts the file one byte before the data start, so these ten bytes are lost.
    cases[0].segments = {Pattern(10, 'X')};
    cases[1] = {"last segment starts at the end", "beyond.kux", two, {}};
    cases[1].options.lastBeyondEof = true;
    cases[2] = {"last segment cut short", "cut.kux", two, {}};
    cases[2].options.cutLast = 100;
    cases[3] = {"K entry", "k.kux", two, {}};
    cases[3].options.kEntry = true;
    // An otherwise complete two-segment file, refused only for its extension.
    cases[4] = {"other extension", "kux.mp4", two, {}};
    cases[5] = {"missing index", "missing.kux", two, {}};
    cases[5].options.dropIndex = 1;
    cases[6] = {"nothing behind the index", "empty.kux", {Pattern(10, 'E')}, {}};
    // The file ends exactly at the data start, so the segment's ten bytes are cut off and nothing
    // follows the index.
    cases[6].options.forceSize = KuxIOContext::kDataOffset;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.file, c.segments, c.options);
        KuxIOContext io;
        EXPECT_EQ(AvioPtr(io.Open(platform::Utf8ToWide(path), 0)), nullptr);
        EXPECT_EQ(AvioPtr(io.Open(platform::Utf8ToWide(path), 1)), nullptr);
    }
    KuxIOContext io;
    // A path that does not exist is refused the same way.
    EXPECT_EQ(AvioPtr(io.Open(platform::Utf8ToWide(dir.File("absent.kux")), 0)), nullptr);
}

}  // namespace
