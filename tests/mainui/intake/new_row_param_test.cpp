// A new row's settings: the session's record with the row's own rate and
// the estimate it gives.

#include "mainui/intake/new_row_param.h"

#include <gtest/gtest.h>

namespace {

TEST(NewRowParam, RateAndEstimateFollowTheLevel) {
    const struct {
        const char* what;
        int64_t durationUs;
        int64_t videoKbps;
        int64_t audioKbps;
        int32_t level;
        int64_t bitrate;
        const wchar_t* size;
    } cases[] = {
        {"10 s at half of 2000 kbit/s with 128 kbit/s sound", 10000000, 2000, 128, 50, 1000,
         L"1.34MB"},
        {"a part second counts nothing", 90900000, 1000, 0, 100, 1000, L"10.73MB"},
        {"no duration", 0, 2000, 128, 50, 1000, L"0.00B"},
        {"no video rate", 10000000, 0, 0, 50, 0, L"0.00B"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case text on any failure inside this loop, so a failing case can
        // be told apart from the others.
        SCOPED_TRACE(c.what);
        CompressParam session;
        session.compresslevel = c.level;
        // The mode and format are set only to check below that they pass through to the new row
        // unchanged.
        session.cmode = 2;
        session.format = L"mp4";
        ItemFileList::Facts facts;
        facts.durationUs = c.durationUs;
        facts.videoBitRate = c.videoKbps;
        facts.audioBitRate = c.audioKbps;
        // The expected rate is the video rate times the level as a percent: 2000 at 50 gives 1000.
        // The expected size is whole seconds times video plus sound rate: 1128 kbit/s × 10 s is
        // 1,410,000 bytes, about 1.34MB. 90.9 s keeps only 90, so 1000 × 90 / 8 is 11,250,000
        // bytes, 10.73MB.
        const CompressParam param = MakeNewRowParam(session, facts);
        EXPECT_EQ(param.bitrate, c.bitrate);
        EXPECT_EQ(param.sizetext, c.size);
        EXPECT_EQ(param.cmode, 2) << "the rest is the session's";
        EXPECT_EQ(param.format, L"mp4");
    }
}

}  // namespace
