/*
 * Tests turning millisecond counts into hour-minute-second texts, calendar fields into Time64
 * values in the local zone and back, and the current clock into stamp texts. TimeTextTest sets TZ
 * to UTC for each test and afterwards restores the caller's TZ, or removes it if there was none.
 * It calls tzset after every change so the C library rereads the zone. Tests written with plain
 * TEST use no zone at all.
 */
#include "base/text/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace ShareCode {
namespace {

// The local zone is set per test, so the expected texts do not depend on the
// machine's zone.
class TimeTextTest : public ::testing::Test {
protected:
    // A zone named UTC with no offset and no daylight saving.
    void SetUp() override { UseZone("UTC0"); }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    // This is read when the fixture is constructed, which happens before SetUp overwrites TZ.
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST(FormatMillisecondsTest, Table) {
    struct Case {
        uint32_t ms;
        const char* expected;
    };
    // The hours field is not capped at two digits or at 24: 360000000 ms is 100 hours, and
    // UINT32_MAX ms (4294967.295 s) is 1193 h, 2 min and 47.295 s.
    const Case cases[] = {
        {3723004, "01-02-03.004"},      {0, "00-00-00.000"},
        {360000000, "100-00-00.000"},   {59999, "00-00-59.999"},
        {UINT32_MAX, "1193-02-47.295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatMillisecondsA(c.ms), c.expected);
        const std::string expected = c.expected;
        // The expected texts are ASCII, so widening them byte by byte gives the wide expectation.
        EXPECT_EQ(FormatMilliseconds(c.ms), std::wstring(expected.begin(), expected.end()));
    }
}

TEST(FormatElapsedTest, DistanceEitherWay) {
    // The elapsed time is the absolute difference, so the argument order does not matter.
    EXPECT_EQ(FormatElapsed(5000, 2000), L"00-00-03.000");
    EXPECT_EQ(FormatElapsed(2000, 5000), L"00-00-03.000");
    EXPECT_EQ(FormatElapsedA(7, 7), "00-00-00.000");
    EXPECT_EQ(FormatElapsedA(0, UINT32_MAX), "1193-02-47.295");
}

TEST_F(TimeTextTest, MakeLocalTimeAndBack) {
    EXPECT_EQ(MakeLocalTime(1970, 1, 1, 0, 0, 0), 0);
    const Time64 t = MakeLocalTime(2024, 3, 5, 6, 7, 8);
    // 2024-03-05 06:07:08 in UTC is 1709618828 seconds after the epoch.
    EXPECT_EQ(t, 1709618828);
    // Month 0 gives the same value as month 1.
    EXPECT_EQ(MakeLocalTime(2024, 0, 5, 6, 7, 8), MakeLocalTime(2024, 1, 5, 6, 7, 8));
    EXPECT_EQ(FormatTimeValue(t), L"2024-03-05#06-07-08");

    std::tm tm{};
    // LocalTime64 returns 0 on success, while ToLocalTm returns true.
    ASSERT_EQ(LocalTime64(t, tm), 0);
    EXPECT_EQ(FormatTm(tm), L"2024-03-05#06-07-08");
    EXPECT_TRUE(ToLocalTm(t, tm));
    EXPECT_EQ(MakeTime64(tm), t);
}

// In summer the given wall-clock time must come back unchanged: the zone's
// rules decide about daylight saving, not a fixed "standard time" flag.
TEST_F(TimeTextTest, MakeLocalTimeHonoursDaylightSaving) {
    // UTC+1 in winter, with summer time from the last Sunday of March at 02:00 until the last
    // Sunday of October at 03:00.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Time64 summer = MakeLocalTime(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(FormatTimeValue(summer), L"2024-07-01#12-00-00");
    EXPECT_EQ(summer, 1719828000);  // 10:00 UTC
    const Time64 winter = MakeLocalTime(2024, 1, 15, 12, 0, 0);
    // Winter noon is plain UTC+1, and the wall-clock time still comes back unchanged.
    EXPECT_EQ(FormatTimeValue(winter), L"2024-01-15#12-00-00");
}

TEST_F(TimeTextTest, FormatLocalTimeFillsSevenFields) {
    // The fields in order are year, month, day, hour, minute, second and milliseconds, filling the
    // seven directives in the same order.
    const LocalClock clock{2024, 3, 5, 6, 7, 8, 9};
    EXPECT_EQ(FormatLocalTime(L"%.4d%.2d%.2d#%.2d-%.2d-%.2d.%.3d", clock),
              L"20240305#06-07-08.009");
    // The separator belongs to the format, so the caller chooses it.
    EXPECT_EQ(FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d", clock),
              L"20240305 06-07-08.009");
}

TEST_F(TimeTextTest, CurrentTimeTexts) {
    Time64 value = -5;
    // The value starts at -5, so a call that left it untouched would fail the nearness check
    // below.
    ASSERT_TRUE(GetLocalTimeValue(value, true));
    // The 5-second margin covers the time between the two clock reads.
    EXPECT_NEAR(static_cast<double>(value), static_cast<double>(GetTime64()), 5.0);

    const std::wstring stamp = GetDateTimeText();
    EXPECT_TRUE(std::regex_match(std::string(stamp.begin(), stamp.end()),
                                 std::regex(R"(\d{8}#\d\d-\d\d-\d\d)")));
    const LocalClock now = ReadLocalClock();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LT(now.milliseconds, 1000);
    // Without a LocalClock argument, FormatLocalTime reads the current local time.
    const std::wstring probe = FormatLocalTime(L"%.4d%.2d%.2d#%.2d-%.2d-%.2d.%.3d");
    EXPECT_TRUE(std::regex_match(std::string(probe.begin(), probe.end()),
                                 std::regex(R"(\d{8}#\d\d-\d\d-\d\d\.\d{3})")));
}

}  // namespace
}  // namespace ShareCode
