/*
 * Turns a text crash report into the form sent to the upload service. ReportFields reads the
 * report's key=value header. ExceptionLine formats its signal, code and address into one fixed
 * line. FormFields joins the whole report with that line and copies three id fields. FormBody
 * URL-encodes the result.
 */
#include "programs/crash_report/crash_form.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/text/url_text.h"

namespace crashup {

std::map<std::string, std::string> ReportFields(const std::string& report) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(report);
    std::string line;
    // Stops at the backtrace so frame text is never read as fields. Lines without '=' are skipped,
    // and emplace keeps the first value of a repeated key.
    while (std::getline(lines, line) && line != "backtrace:") {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
            fields.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return fields;
}

std::string ExceptionLine(const std::map<std::string, std::string>& fields) {
    const auto value = [&fields](const char* key) {
        const auto found = fields.find(key);
        return found != fields.end() ? found->second : std::string();
    };
    const std::string signal = value("signal");
    if (signal.empty()) {
        // Without a signal field no exception line is added, and the report is sent unchanged.
        return {};
    }
    // "signal=11 SIGSEGV": the number leads.
    const auto code = static_cast<uint32_t>(std::strtoul(signal.c_str(), nullptr, 10));
    const auto flags = static_cast<uint32_t>(std::strtoul(value("code").c_str(), nullptr, 10));
    const auto address = std::strtoull(value("address").c_str(), nullptr, 16);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "ExceptionCode:0x%08" PRIx32 ",ExceptionFlags:0x%08" PRIx32 ",SysName:", code,
                  flags);
    char tail[128];
    std::snprintf(tail, sizeof tail, ",ExceptionAddress:0x%016llx,NumberParameters:0x%08x\n\n\n",
                  static_cast<unsigned long long>(address), 0u);
    // The system name is joined as a std::string rather than printed, so its length is not bounded
    // by either buffer.
    return numbers + value("sysname") + tail;
}

std::map<std::string, std::string> FormFields(const std::string& report) {
    std::map<std::string, std::string> fields = ReportFields(report);
    std::map<std::string, std::string> form;
    form["exception"] = report + ExceptionLine(fields);
    // operator[] inserts an empty value for a missing key, so the form always carries all four
    // keys.
    form["mcode"] = fields["mcode"];
    form["uid"] = fields["uid"];
    form["vform"] = fields["vform"];
    return form;
}

std::string FormBody(const std::map<std::string, std::string>& fields) {
    // Encoded: "&", "=", "+" and "%" in a value must not change the form.
    return ShareCode::BuildQueryString(fields, true);
}

}  // namespace crashup
