/*
 * Checks how SetMCError fills an MCError record with a code, a call-site string and a message.
 * Codes listed in the engine's error table take the table's message. Any other code takes FFmpeg's
 * av_strerror text, and ErrorText gives that same text. The last test checks the table itself:
 * each code is negative, each code is distinct except one shared pair, and FindMCErrorRow returns
 * the row's own address.
 */
#include "engine/mc_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "engine/error_table.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// One parameterised row: name becomes the test name, code is passed to SetMCError, and message is
// the text the table must supply.
struct ErrorCase {
    const char* name;
    int code;
    const char* message;
};

// gtest uses this to label each case by its row name instead of dumping the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class SetMCErrorRow : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SetMCErrorRow, TakesTheTableMessage) {
    const ErrorCase& c = GetParam();
    MCError record;
    SetMCError(&record, c.code, "StateMux::StateHandle");
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(record.where, "StateMux::StateHandle");
    EXPECT_EQ(record.message, c.message);
}

// Errno rows are looked up by symbol: their numbers differ between platforms.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetMCErrorRow,
    ::testing::Values(
        ErrorCase{"BSF_NOT_FOUND", AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
        ErrorCase{"INPUT_AND_OUTPUT_CHANGED", kAVErrorInputAndOutputChanged, "输入内容变更"},
        ErrorCase{"EXTERNAL", AVERROR_EXTERNAL, "外部库异常(请调低输出参数比特率、分辨率等重试)"},
        ErrorCase{"HTTP_NOT_FOUND", AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
        ErrorCase{"minus_28", -28, "硬件(磁盘)存储空间不足"},
        ErrorCase{"ENOENT", AVERROR(ENOENT), "未找到对应文件或文件夹"},
        ErrorCase{"EROFS", AVERROR(EROFS), "只读文件"},
        ErrorCase{"EDEADLK", AVERROR(EDEADLK), "避免资源死锁"},
        ErrorCase{"ENAMETOOLONG", AVERROR(ENAMETOOLONG), "文件名过长"},
        ErrorCase{"ENOLCK", AVERROR(ENOLCK), "No locks available"},
        ErrorCase{"ENOSYS", AVERROR(ENOSYS), "未实现逻辑"},
        ErrorCase{"ENOTEMPTY", AVERROR(ENOTEMPTY), "文件夹非空"},
        ErrorCase{"EILSEQ", AVERROR(EILSEQ), "无效字节序列"},
        ErrorCase{"EXDEV", AVERROR(EXDEV), "Cross-device link"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SetMCError, UnlistedCodeTakesFFmpegTextAndReplacesEveryField) {
    MCError record;
    // The record first holds a listed code, so the call below must overwrite code, where and
    // message rather than only fill empty fields.
    SetMCError(&record, AVERROR(ENOENT), "MCDeMuxerBase::InitDeMuxer");

    char expected[AV_ERROR_MAX_STRING_SIZE * 4] = {};
    // -138 has no table row, so the expected text is whatever FFmpeg's av_strerror produces for
    // it.
    av_strerror(-138, expected, sizeof(expected));
    SetMCError(&record, -138, "MCMuxerBase::WriteHead");
    EXPECT_EQ(record.code, -138);
    EXPECT_EQ(record.where, "MCMuxerBase::WriteHead");
    EXPECT_EQ(record.message, expected);
    EXPECT_FALSE(record.message.empty());

    char buffer[kMCErrorTextSize];
    // ErrorText writes the same fallback text into a caller buffer of kMCErrorTextSize and returns
    // that buffer.
    EXPECT_STREQ(ErrorText(buffer, -138), expected);
}

TEST(SetMCError, NullWhereAndNullRecordAreHarmless) {
    // Non-default starting values make it visible that a null where clears the field to an empty
    // string.
    MCError record{-1, "old", "old"};
    SetMCError(&record, AVERROR_EOF, nullptr);
    EXPECT_EQ(record.where, "");
    EXPECT_EQ(record.message, "文件读取已结束");
    // A null record must simply return; the test only requires that this does not crash.
    SetMCError(nullptr, AVERROR_EOF, "x");
    EXPECT_EQ(MCError{}, (MCError{0, "", ""}));
}

// Every row but the one that shares INPUT_CHANGED's code is reachable, so no
// symbol may collide with another on this platform.
TEST(MCErrorTable, CodesAreDistinctExceptTheSharedChangedRow) {
    const auto rows = MCErrorTable();
    ASSERT_EQ(rows.size(), 66u);
    // Row 21 reuses row 11's code, so a lookup for it lands on row 11, which appears first.
    EXPECT_EQ(rows[21].code, rows[11].code);
    std::set<int32_t> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LT(rows[i].code, 0) << rows[i].name;
        if (i != 21) {
            EXPECT_TRUE(codes.insert(rows[i].code).second) << rows[i].name;
        }
        // Lookups return a pointer into the table itself, so the check compares addresses, not
        // contents.
        EXPECT_EQ(FindMCErrorRow(rows[i].code), i == 21 ? &rows[11] : &rows[i]) << rows[i].name;
    }
    // The same -138 that took FFmpeg's text above finds no row.
    EXPECT_EQ(FindMCErrorRow(-138), nullptr);
}

}  // namespace
