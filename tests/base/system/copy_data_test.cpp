/*
 * Tests sending WM_COPYDATA records to a window through the test platform's message layer. The
 * fixture makes a receiver window whose callback reads each message with ReadCopyDataRecord, logs
 * the code and text or counts a refusal, and returns the fixture's answer. The tests check
 * delivery during the send, the sender's return value, null targets, wrong payload sizes and
 * lparam values that belong to no send in progress.
 */
#include "base/system/copy_data.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/event_pump.h"

namespace {

using namespace ShareCode;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// A receiver like the window parts: accepts only whole records, runs the text.
class CopyData : public ::testing::Test {
protected:
    void SetUp() override {
        receiver = platform::CreateWindowHandle([this](UINT message, WPARAM, LPARAM lparam) {
            if (message != WM_COPYDATA) {
                return LRESULT{0};
            }
            // Kept so a test can replay this lparam after the send has finished.
            lastLparam = lparam;
            CopyDataPacket record;
            std::wstring text;
            if (!ReadCopyDataRecord(lparam, record, text)) {
                ++refused;
                return LRESULT{0};
            }
            codes.push_back(record.code);
            texts.push_back(text);
            // What the sender receives back; the tests expect an answer of 0 to make
            // SendCopyDataRecord return false.
            return LRESULT{answer};
        });
    }
    void TearDown() override { platform::DestroyWindow(receiver); }

    fhtest::QtApp qt;
    HWND receiver = nullptr;
    LRESULT answer = 1;
    LPARAM lastLparam = 0;
    int refused = 0;
    std::vector<int32_t> codes;
    std::vector<std::wstring> texts;
};

TEST_F(CopyData, ARecordAndItsTextReachTheReceiverDuringTheSend) {
    CopyDataPacket record;
    // A fresh record's code defaults to -1.
    EXPECT_EQ(record.code, -1);
    record.code = kCopyDataAdScript;
    const std::wstring script = L"adStatus('就绪')";
    EXPECT_TRUE(SendCopyDataRecord(record, receiver, 0, &script));
    EXPECT_EQ(codes, (std::vector<int32_t>{kCopyDataAdScript}));
    EXPECT_EQ(texts, (std::vector<std::wstring>{script}));

    // Once the send is over, its id leads nowhere.
    CopyDataPacket late;
    std::wstring lateText;
    // Replaying the id once the send is over must find nothing.
    EXPECT_FALSE(ReadCopyDataRecord(lastLparam, late, lateText));
}

TEST_F(CopyData, ARecordWithoutTextAndAReceiverThatSaysNo) {
    CopyDataPacket record;
    record.code = 20001;
    EXPECT_TRUE(SendCopyDataRecord(record, receiver, 0));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L""}));
    answer = 0;
    EXPECT_FALSE(SendCopyDataRecord(record, receiver, 0));
}

TEST_F(CopyData, NullTargetsSendNothingAndOtherSizesAreRefused) {
    CopyDataPacket record;
    EXPECT_FALSE(SendCopyDataRecord(record, nullptr, 0));
    EXPECT_TRUE(codes.empty());

    const char small[8] = {};
    // An 8-byte payload does not form a whole record, so the receiver's refusal count must reach
    // 1.
    EXPECT_FALSE(SendCopyData(small, sizeof small, receiver, 0));
    EXPECT_EQ(refused, 1);
}

TEST_F(CopyData, APostedOrMadeUpMessageFindsNothing) {
    ASSERT_TRUE(platform::PostMessage(receiver, WM_COPYDATA, 0, 12345));
    // A posted message is handled only when the event loop runs, so the test pumps until the
    // refusal is counted.
    ASSERT_TRUE(fhtest::PumpUntil([&] { return refused == 1; }));
    EXPECT_TRUE(codes.empty());
    CopyDataMessage message;
    EXPECT_FALSE(ReadCopyData(0, message));
    EXPECT_FALSE(ReadCopyData(-5, message));
}

}  // namespace
