/*
 * Builds usage events as JSON records and hands them to the service's logger. CCodeData keeps its
 * ext_data members in a separate object and merges them only when serialised; the Build functions
 * fill the fixed members and the ext values, and the Report functions test the log switch, then
 * build and send. The analytics table lives in one function-local map that every access reaches
 * under one mutex. The overloads without info and logger fetch both from the CBLLUserMgr
 * singleton.
 */
#include "online/usage_event.h"

#include <mutex>

#include "app/jobs/batch_result.h"
#include "app/settings/out_param_manager.h"
#include "base/text/base64.h"
#include "extlibs/orvan/user_export.h"
#include "online/user_mgr.h"
#include "platform/utf.h"

namespace {

std::mutex g_analyticsMutex;

AnalyticsParams& AnalyticsTable() {
    static AnalyticsParams table = {{L"function_module", L"other"},
                                    {L"trigger_position", L"title"}};
    return table;
}

}  // namespace

void CCodeData::SetExtString(const std::wstring& key, const std::wstring& text) {
    m_ext.SetString(key, text);
}

void CCodeData::SetExtArray(const std::wstring& key,
                            const std::vector<ShareCode::CjJsonCpp>& list) {
    m_ext.SetObjectArray(key, list);
}

void CCodeData::SetExtObject(const std::wstring& key, const ShareCode::CjJsonCpp& child) {
    m_ext.SetObject(key, child);
}

void CCodeData::SetExtStringArray(const std::wstring& key, const std::vector<std::wstring>& list) {
    m_ext.SetStringArray(key, list);
}

// The ext object is added to a copy of the base record, so this record stays unchanged and
// ToString can be const.
std::string CCodeData::ToString() const {
    ShareCode::CjJsonCpp whole(*this);
    whole.SetObject(L"ext_data", m_ext);
    return whole.ShareCode::CjJsonCpp::ToString();
}

// Returns a copy, so the caller reads it without holding the lock.
AnalyticsParams GetAnalyticsParams() {
    std::lock_guard lock(g_analyticsMutex);
    return AnalyticsTable();
}

void SetAnalyticsParam(const std::wstring& key, const std::wstring& value) {
    std::lock_guard lock(g_analyticsMutex);
    AnalyticsTable()[key] = value;
}

bool IsUsageLogEnabled(orvan::IUserProductInfo* info) {
    return info != nullptr && info->GetLogSwitch() == L"1";
}

bool IsUsageLogEnabled() {
    // The first call anywhere may create the singleton and load the library.
    return IsUsageLogEnabled(CBLLUserMgr::Instance()->GetProductInfo());
}

void SendUsageEvent(orvan::IUserLogger* logger, const AnalyticsParams&,
                    const std::wstring& typeCode, const CCodeData& record) {
    if (logger == nullptr) {
        return;
    }
    const std::wstring text = platform::Utf8ToWide(record.ToString());
    logger->Send(typeCode.c_str(), text.c_str());
}

CCodeData BuildJobResultEvent(const BatchResult& record, int32_t sessionType) {
    // Any session type other than kSessionGif is reported as video compression.
    const bool gif = sessionType == kSessionGif;
    CCodeData event;
    event.SetWindow(L"MainWnd");
    event.SetType(L"process");
    event.SetButton(L"");
    event.SetExtString(L"function_module", gif ? L"gif_compression" : L"video_compression");
    event.SetExtArray(gif ? L"gif_compression_parameter" : L"video_compression_parameter",
                      record.jobParams);
    event.SetExtString(L"result", record.resultFlag ? L"1" : L"0");
    event.SetExtString(L"export_format", record.exportFormat);
    event.SetExtArray(L"compression_size", record.compressSizes);
    return event;
}

CCodeData BuildPageLoadFailEvent(const std::wstring& url) {
    const std::string bytes = platform::WideToUtf8(url);
    ShareCode::CBase64Ex base64;
    CCodeData event;
    event.SetWindow(L"");
    event.SetType(L"process");
    event.SetButton(L"");
    event.SetExtString(L"describe", L"load_web_page_fail");
    // The address goes out as Base64 of its UTF-8 bytes, e.g. "a" becomes "YQ==", so any character
    // survives as one plain value.
    event.SetExtString(L"url", platform::Utf8ToWide(base64.Encode(bytes.data(), bytes.size())));
    return event;
}

bool ReportJobResult(orvan::IUserProductInfo* info, orvan::IUserLogger* logger,
                     const BatchResult& record, int32_t sessionType) {
    // With the switch off nothing is built; true only says the switch was on, since SendUsageEvent
    // passes a null logger over silently.
    if (!IsUsageLogEnabled(info)) {
        return false;
    }
    SendUsageEvent(logger, GetAnalyticsParams(), kEventJobResult,
                   BuildJobResultEvent(record, sessionType));
    return true;
}

bool ReportWebPageLoadFail(orvan::IUserProductInfo* info, orvan::IUserLogger* logger,
                           const std::wstring& url) {
    if (!IsUsageLogEnabled(info)) {
        return false;
    }
    SendUsageEvent(logger, GetAnalyticsParams(), kEventPageLoadFail, BuildPageLoadFailEvent(url));
    return true;
}

// Asks the singleton for both on every call; when the library is not loaded both are null and the
// switch test returns false.
bool ReportJobResult(const BatchResult& record, int32_t sessionType) {
    CBLLUserMgr* service = CBLLUserMgr::Instance();
    return ReportJobResult(service->GetProductInfo(), service->GetLogger(), record, sessionType);
}

bool ReportWebPageLoadFail(const std::wstring& url) {
    CBLLUserMgr* service = CBLLUserMgr::Instance();
    return ReportWebPageLoadFail(service->GetProductInfo(), service->GetLogger(), url);
}
