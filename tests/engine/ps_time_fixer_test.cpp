#include "engine/io/ps_time_fixer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds program streams of H.264 packs (stream 0xE2), MPEG-2 or MPEG-1
// flavoured, each pack with a time stamp.
class StreamBuilder {
public:
    explicit StreamBuilder(bool mpeg2) : mpeg2_(mpeg2) {}

    void Pack(const Bytes& payload, bool withDts = false) {
        if (mpeg2_) {
            Append({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
                    0xF8});
        } else {
            Append({0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01});
        }
        Bytes header;
        if (mpeg2_)
            header = {0x80, static_cast<unsigned char>(withDts ? 0xC0 : 0x80),
                      static_cast<unsigned char>(withDts ? 10 : 5)};
        const Bytes pts = {static_cast<unsigned char>(withDts ? 0x31 : 0x21), 0x00, 0x01, 0x00,
                           0x01};
        // Copied a byte at a time: GCC 12 at -O3 sizes a range insert by the
        // vector's first capacity and warns of an overflow (-Wstringop-overflow).
        for (const unsigned char byte : pts) header.push_back(byte);
        if (withDts) {
            for (const unsigned char byte : {0x11, 0x00, 0x01, 0x00, 0x01}) header.push_back(byte);
        }
        const size_t length = header.size() + payload.size();
        Append({0x00, 0x00, 0x01, 0xE2, static_cast<unsigned char>(length >> 8),
                static_cast<unsigned char>(length & 0xFF)});
        Append(header);
        Append(payload);
    }

    Bytes& Data() { return data_; }

private:
    void Append(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }

    bool mpeg2_;
    Bytes data_;
};

// Whether each video pack still has its time stamp.
std::vector<bool> Stamped(const Bytes& data) {
    std::vector<bool> stamped;
    for (size_t i = 0; i + 9 < data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xE2) continue;
        if ((data[i + 6] & 0xC0) == 0x80) {
            stamped.push_back((data[i + 7] & 0x80) != 0);
        } else {
            size_t at = i + 6;
            while (data[at] == 0xFF) ++at;
            stamped.push_back((data[at] >> 4) == 2 || (data[at] >> 4) == 3);
        }
        i += 5;
    }
    return stamped;
}

struct SplitCase {
    const char* what;
    Bytes endOfFirst;     // the end of the first pack's payload
    Bytes startOfSecond;  // the start of the second one's
    bool dropped;         // the second pack loses its time stamp
};

// A picture's first bytes across the border of two packs. Filler bytes keep
// other start codes away.
const SplitCase kSplitCases[] = {
    {"zero byte before, start code after",
     {0xAA, 0x00},
     {0x00, 0x00, 0x01, 0x41, 0x9A, 0xBB},
     true},
    {"start code before, slice header after",
     {0xAA, 0x00, 0x00, 0x00, 0x01},
     {0x41, 0x9A, 0xBB},
     true},
    {"slice header before, its first byte after", {0x00, 0x00, 0x01, 0x41}, {0x9A, 0xBB}, true},
    {"parameter set header after", {0xAA, 0x00, 0x00, 0x01}, {0x67, 0x64, 0xBB}, true},
    {"recognised before: SEI header in the first pack",
     {0xAA, 0x00, 0x00, 0x01, 0x06},
     {0x05, 0xBB},
     false},
    {"a later slice of the same picture",
     {0xAA, 0x00, 0x00, 0x00, 0x01},
     {0x41, 0x1A, 0xBB},
     false},
    {"the whole start in the second pack",
     {0xAA, 0xBB, 0xCC, 0xDD},
     {0x00, 0x00, 0x00, 0x01, 0x41, 0x9A},
     false},
};

TEST(PsTimeFixerTest, DropsTheTimeOfAPackThatBeginsInsideAPictureStart) {
    for (const bool mpeg2 : {true, false}) {
        for (const SplitCase& c : kSplitCases) {
            SCOPED_TRACE(std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)"));
            StreamBuilder stream(mpeg2);
            Bytes first{0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0xAA};
            first.insert(first.end(), c.endOfFirst.begin(), c.endOfFirst.end());
            Bytes second = c.startOfSecond;
            second.insert(second.end(), {0xCC, 0xDD});
            stream.Pack(first);
            stream.Pack(second);
            stream.Pack({0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0xEE});
            const size_t size = stream.Data().size();

            EXPECT_EQ(DropSplitPictureTimes(stream.Data().data(), size), c.dropped ? 1 : 0);
            EXPECT_EQ(Stamped(stream.Data()), (std::vector<bool>{true, !c.dropped, true}));
            EXPECT_EQ(stream.Data().size(), size);
        }
    }
}

TEST(PsTimeFixerTest, APackWithBothTimesLosesBoth) {
    StreamBuilder stream(true);
    stream.Pack({0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x00, 0x00, 0x00, 0x01});
    stream.Pack({0x41, 0x9A, 0xBB}, true);
    ASSERT_EQ(DropSplitPictureTimes(stream.Data().data(), stream.Data().size()), 1);
    const Bytes& data = stream.Data();
    // The second pack's header: flags without times, ten stuffing bytes.
    size_t at = 0;
    for (int seen = 0; seen < 2; ++at) {
        seen += data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == 0xE2;
    }
    --at;
    EXPECT_EQ(data[at + 7], 0x00);
    EXPECT_EQ(data[at + 8], 10);
    EXPECT_EQ(Bytes(data.begin() + at + 9, data.begin() + at + 19), Bytes(10, 0xFF));
    EXPECT_EQ(data[at + 19], 0x41);
}

// Packs cut short or claiming more than they hold, at the end of the bytes:
// nothing is read or written past them and nothing changes.
TEST(PsTimeFixerTest, PacksCutShortOrTooLongChangeNothing) {
    auto pes = [](std::initializer_list<unsigned char> bytes) { return Bytes(bytes); };
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"a pack header cut short", pes({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04})},
        {"a pack header's stuffing past the end",
         pes({0x00, 0x00, 0x01, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xFF})},
        {"a video packet longer than the bytes", pes({0x00, 0x00, 0x01, 0xE2, 0xFF, 0xFF, 0x80})},
        {"a video packet of its head only", pes({0x00, 0x00, 0x01, 0xE2, 0x00, 0x00})},
        {"an MPEG-2 header longer than its packet",
         pes({0x00, 0x00, 0x01, 0xE2, 0x00, 0x08, 0x80, 0x80, 0xFF, 0x21, 0x00, 0x01, 0x00, 0x01})},
        {"an MPEG-2 time stamp past its packet",
         pes({0x00, 0x00, 0x01, 0xE2, 0x00, 0x05, 0x80, 0xC0, 0x0A, 0x31, 0x00})},
        {"MPEG-1 stuffing to the packet's end",
         pes({0x00, 0x00, 0x01, 0xE2, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"a start code cut short", pes({0x00, 0x00, 0x01})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture start split before the damaged pack, so its time would go.
        StreamBuilder stream(true);
        stream.Pack({0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0xAA, 0x00, 0x00, 0x00, 0x01});
        Bytes data = stream.Data();
        data.insert(data.end(), c.tail.begin(), c.tail.end());
        const Bytes before = data;
        EXPECT_EQ(DropSplitPictureTimes(data.data(), data.size()), 0);
        EXPECT_EQ(data, before);
    }
}

}  // namespace
