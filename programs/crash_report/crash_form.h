#pragma once

// A crash report file of the crash catcher turned into the form the crash
// endpoint takes: "exception" (the report text followed by the exception
// line), "mcode", "uid" and "vform", each value URL-encoded, keys in
// ascending order.

#include <map>
#include <string>

namespace crashup {

// The "key=value" header lines of the report (up to "backtrace:").
std::map<std::string, std::string> ReportFields(const std::string& report);

// "ExceptionCode:0x0000000b,ExceptionFlags:0x00000001,SysName:…,
// ExceptionAddress:0x0000000000000000,NumberParameters:0x00000000" and three
// line feeds; empty when the report names no signal.
std::string ExceptionLine(const std::map<std::string, std::string>& fields);

// The four form fields, not yet encoded.
std::map<std::string, std::string> FormFields(const std::string& report);

// The request body: key=value pairs joined by "&", values percent-encoded.
std::string FormBody(const std::map<std::string, std::string>& fields);

}  // namespace crashup
