// Usage-event records in their exact written form, and the log-switch rule.

#include "online/usage_event.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/jobs/batch_result.h"
#include "app/settings/out_param_manager.h"
#include "extlibs/orvan/user_export.h"

namespace {

using ShareCode::CjJsonCpp;

// Builds a BatchResult with exactly one job: the given parameters as its only jobParams entry and
// one compressSizes entry with fixed before and after strings. Every golden record below therefore
// carries one-element arrays.
BatchResult OneJob(CjJsonCpp params, const std::wstring& format, bool succeeded) {
    BatchResult record;
    record.jobParams.push_back(std::move(params));
    CjJsonCpp sizes;
    sizes.SetString(L"before", L"10.50 MB");
    sizes.SetString(L"after", L"5.20 MB");
    record.compressSizes.push_back(sizes);
    record.exportFormat = format;
    record.resultFlag = succeeded;
    return record;
}

// The expected text fixes the whole record. Keys are sorted at every level and every value is a
// string, so the succeeded flag becomes "1". kSessionVideo sets function_module to
// video_compression and names the parameter array video_compression_parameter.
TEST(UsageEventRecord, VideoJobGoldenJson) {
    CjJsonCpp params;
    params.SetString(L"conversion_mode", L"medium");
    params.SetString(L"ratio", L"50%");
    params.SetString(L"bit_rate", L"1200000");
    const CCodeData event = BuildJobResultEvent(OneJob(params, L"mp4", true), kSessionVideo);
    EXPECT_EQ(
        event.ToString(),
        R"({"button":"","ext_data":{"compression_size":[{"after":"5.20 MB","before":"10.50 MB"}],)"
        R"("export_format":"mp4","function_module":"video_compression","result":"1",)"
        R"("video_compression_parameter":[{"bit_rate":"1200000","conversion_mode":"medium","ratio":"50%"}]},)"
        R"("type":"process","window":"MainWnd"})");
}

// With kSessionGif both the module and the parameter key take the gif names. A false flag is
// written as "0", and an empty format stays as an empty export_format value rather than being
// dropped.
TEST(UsageEventRecord, FailedGifJobWithoutExtensionGoldenJson) {
    CjJsonCpp params;
    params.SetString(L"ratio", L"2");
    params.SetString(L"width_rate", L"50%");
    const CCodeData event = BuildJobResultEvent(OneJob(params, L"", false), kSessionGif);
    EXPECT_EQ(
        event.ToString(),
        R"({"button":"","ext_data":{"compression_size":[{"after":"5.20 MB","before":"10.50 MB"}],)"
        R"("export_format":"","function_module":"gif_compression",)"
        R"("gif_compression_parameter":[{"ratio":"2","width_rate":"50%"}],"result":"0"},)"
        R"("type":"process","window":"MainWnd"})");
}

// The address holds non-ASCII characters, an ampersand and double quotes. The record carries it
// only as base64 under url, beside describe load_web_page_fail. Unlike the job records, its window
// is empty.
TEST(UsageEventRecord, PageFailureCarriesBase64OfUtf8Address) {
    const CCodeData event = BuildPageLoadFailEvent(L"https://例え.jp/ページ?q=1&x=\"y\"");
    EXPECT_EQ(event.ToString(), R"({"button":"","ext_data":{"describe":"load_web_page_fail",)"
                                R"("url":"aHR0cHM6Ly/kvovjgYguanAv44Oa44O844K4P3E9MSZ4PSJ5Ig=="},)"
                                R"("type":"process","window":""})");
}

// Only GetLogSwitch can be configured, through the logSwitch field. Every other member returns an
// empty or false value, except ConfirmStart, which returns true.
class FakeProductInfo final : public orvan::IUserProductInfo {
public:
    std::wstring logSwitch;
    std::wstring GetLatestVersionCode() override { return {}; }
    bool IsAccountEnabled() override { return false; }
    std::wstring GetWebPageUrl() override { return {}; }
    void SetWebPageUrl(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetLogSwitch() override { return logSwitch; }
    std::wstring GetServerValue(const wchar_t*) override { return {}; }
    bool ConfirmStart(uintptr_t) override { return true; }
    std::wstring GetConfigFailure() override { return {}; }
};

// Keeps each Send call as a (type, json) pair in sent, in call order, so the test can count and
// inspect what would have been sent.
class RecordingLogger final : public orvan::IUserLogger {
public:
    std::vector<std::pair<std::wstring, std::wstring>> sent;
    void Start() override {}
    void Stop() override {}
    void Send(const wchar_t* type, const wchar_t* json) override { sent.emplace_back(type, json); }
    void SetStartupText2(const wchar_t*) override {}
    void SetStartupText1(const wchar_t*) override {}
    void SetOption(int) override {}
};

// Both report functions must return whether they sent. Only the exact text "1" enables sending: a
// leading or trailing space, or a doubled digit, disables it just as "0" and an empty value do.
TEST(UsageEventSwitch, OnlyExactlyOneSendsEitherKind) {
    const struct {
        const wchar_t* value;
        bool sends;
    } cases[] = {{L"1", true},   {L"0", false},  {L"", false},
                 {L"1 ", false}, {L" 1", false}, {L"11", false}};
    for (const auto& setting : cases) {
        // Narrows the wide value one character at a time for the trace label; every case value
        // here is ASCII.
        SCOPED_TRACE(std::string(setting.value, setting.value + wcslen(setting.value)));
        FakeProductInfo info;
        info.logSwitch = setting.value;
        RecordingLogger logger;
        CjJsonCpp params;
        params.SetString(L"ratio", L"1");
        EXPECT_EQ(ReportJobResult(&info, &logger, OneJob(params, L"gif", true), kSessionGif),
                  setting.sends);
        EXPECT_EQ(ReportWebPageLoadFail(&info, &logger, L"https://a.example/"), setting.sends);
        // ASSERT rather than EXPECT, because the index reads below would go out of range with a
        // wrong count.
        ASSERT_EQ(logger.sent.size(), setting.sends ? 2u : 0u);
        if (setting.sends) {
            // Job results go out with type "1" and page-load failures with type "3", in the order
            // the two reports were made.
            EXPECT_EQ(logger.sent[0].first, L"1");
            EXPECT_EQ(logger.sent[1].first, L"3");
            EXPECT_NE(logger.sent[0].second.find(L"\"function_module\":\"gif_compression\""),
                      std::wstring::npos);
        }
    }
    // Without any product info, usage logging counts as disabled.
    EXPECT_FALSE(IsUsageLogEnabled(nullptr));
}

}  // namespace
