#pragma once

// Usage events: the job-result event after every video and GIF job (type
// code "1") and the page-load failure event (type code "3"), sent through the
// service's logger only while its log switch is exactly "1". The logger only
// queues, so a pool worker holding the job manager's locks never waits on
// the network.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/json_builder.h"

class BatchResult;

namespace orvan {
class IUserLogger;
class IUserProductInfo;
}  // namespace orvan

// One event record: "window", "button", "type" and the "ext_data" object.
class CCodeData : public ShareCode::CjJsonCpp {
public:
    CCodeData() = default;
    ~CCodeData() override = default;
    CCodeData(const CCodeData&) = default;
    CCodeData& operator=(const CCodeData&) = default;

    void SetWindow(const std::wstring& text) { SetString(L"window", text); }
    void SetButton(const std::wstring& text) { SetString(L"button", text); }
    void SetType(const std::wstring& text) { SetString(L"type", text); }
    void SetExtString(const std::wstring& key, const std::wstring& text);
    void SetExtArray(const std::wstring& key, const std::vector<ShareCode::CjJsonCpp>& list);
    void SetExtObject(const std::wstring& key, const ShareCode::CjJsonCpp& child);
    void SetExtStringArray(const std::wstring& key, const std::vector<std::wstring>& list);

    // Compact UTF-8 JSON, members in ascending key order, "ext_data" included.
    std::string ToString() const override;

private:
    ShareCode::CjJsonCpp m_ext;
};

using AnalyticsParams = std::map<std::wstring, std::wstring>;

inline constexpr wchar_t kEventJobResult[] = L"1";
inline constexpr wchar_t kEventPageLoadFail[] = L"3";

// The process-wide table ("function_module" = "other", "trigger_position" =
// "title" at first). Guarded: any thread may read or change it.
AnalyticsParams GetAnalyticsParams();
void SetAnalyticsParam(const std::wstring& key, const std::wstring& value);

// True exactly when the switch is "1". Null info: false.
bool IsUsageLogEnabled(orvan::IUserProductInfo* info);
// Through the account service front.
bool IsUsageLogEnabled();

// Writes the record and hands it to the logger; does not test the switch.
void SendUsageEvent(orvan::IUserLogger* logger, const AnalyticsParams& params,
                    const std::wstring& typeCode, const CCodeData& record);

// The job-result event of the one job `record` carries (`sessionType` is
// kSessionVideo or kSessionGif).
CCodeData BuildJobResultEvent(const BatchResult& record, int32_t sessionType);
// The page-load failure event for the address.
CCodeData BuildPageLoadFailEvent(const std::wstring& url);

// When enabled: builds and sends the event; returns whether it was sent.
bool ReportJobResult(orvan::IUserProductInfo* info, orvan::IUserLogger* logger,
                     const BatchResult& record, int32_t sessionType);
bool ReportWebPageLoadFail(orvan::IUserProductInfo* info, orvan::IUserLogger* logger,
                           const std::wstring& url);
// The same through the account service front.
bool ReportJobResult(const BatchResult& record, int32_t sessionType);
bool ReportWebPageLoadFail(const std::wstring& url);
