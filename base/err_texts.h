#pragma once

// The library's failure texts. Each begins with "Err:" (the HTTP start-up text
// with "Error:") and has comma-separated fields in a fixed order; several may
// be joined by "\r\n" when a later step of one operation fails too.

namespace ShareCode::ErrText {

// Function name first, then the detail, then the numbers.
inline constexpr wchar_t kConvertSize[] = L"Err:%s,无法获取转换大小,%d";
inline constexpr wchar_t kConvertLength[] = L"Err:%s,转换长度不一致,%d!=%d,%d";
inline constexpr wchar_t kBadPath[] = L"Err:%s,路径非法,%s";
inline constexpr wchar_t kDiskSpace[] = L"Err:%s,无法获取磁盘容量,%s,%d";

// Detail, then the argument (Base64 codec).
inline constexpr wchar_t kFileRead[] = L"Err:FileRead,%s";
inline constexpr wchar_t kFileGetSize[] = L"Err:FileGetSize,%s";
inline constexpr wchar_t kFileUpdate[] = L"Err:FileUpdate,%s";
inline constexpr wchar_t kDecodeTableIndex[] = L"Err:DecodeTable 索引越界,%d,%d";

// Detail, a line break, then the offending text (command line).
inline constexpr wchar_t kCmdLineParse[] = L"Err:无法解析命令行参数\r\n%s";
inline constexpr wchar_t kCmdLineArgument[] = L"Err:参数有异常\r\n%s";

// Detail, then the qualified operation name (HTTP client).
inline constexpr wchar_t kCurlInit[] = L"Error:无法初始化curl,CCurlHttpBase::initCurl";

// English detail with the arguments, then the operation name (HTTP download).
inline constexpr wchar_t kFileCantOpen[] = L"file can't open,%s,%s";
inline constexpr wchar_t kRemoteSize[] = L"remote file size can't get,%s,%s";
inline constexpr wchar_t kDiskNotEnough[] = L"disk not enough space,%s,%s";
inline constexpr wchar_t kDownloadNotFinished[] = L"file download not finish,%s";
inline constexpr wchar_t kDownloadSizeMismatch[] = L"file down size is not match,%s";
inline constexpr wchar_t kCreateDir[] = L"Create Dir Err,%s";

// Library exception texts (regex helper).
inline constexpr wchar_t kBadExpression[] = L"fetch boost::bad_expression %s";
inline constexpr wchar_t kBadWeakPtr[] = L"fetch boost::bad_weak_ptr %s";
inline constexpr wchar_t kBoostException[] = L"boost::exception %s";

// Separator between the texts of successive failures of one operation.
inline constexpr wchar_t kLineBreak[] = L"\r\n";

}  // namespace ShareCode::ErrText
