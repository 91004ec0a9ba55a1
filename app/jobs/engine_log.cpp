/*
 * Sends FFmpeg log lines at warning level or above, and the program's debug lines, into one log
 * file. Both share a process-wide record guarded by its mutex. The first line that arrives creates
 * the file in a "log/" folder of the application-data folder. Once creating it fails, later lines
 * are dropped without another attempt. EngineLogPath reads the same record, so it stays empty
 * until a file is open.
 */
#include "app/jobs/engine_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "app/output/app_folders.h"
#include "app/output/unique_file.h"
#include "base/system/debug_sink.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct LogFile {
    std::mutex mutex;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::wstring path;
    bool failed = false;  // no file could be made: lines are dropped
};

LogFile& TheLog() {
    static LogFile log;
    return log;
}

// Opens the file at the first line. The log mutex is held.
std::FILE* OpenLog(LogFile& log) {
    // An open file or an earlier failure returns at once, so only the first line settles the
    // folder and the name.
    if (log.file || log.failed) {
        return log.file.get();
    }
    const std::wstring data = GetAppDataDir();
    if (data.empty()) {
        // No data folder: a "log/" of the current folder is the user's.
        log.failed = true;
        return nullptr;
    }
    const std::wstring dir = data + L"log/";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    wchar_t name[32] = {};
    // Six two-digit fields followed by ".log" make a seventeen-character name, well inside the
    // 32-character buffer.
    std::swprintf(name, 32, L"%02d%02d%02d%02d%02d%02d.log", utc.tm_year % 100, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    log.path = dir + name;
    if (CreateDirectoryTree(dir)) {
        // The file is opened for appending, so a file of the same name made in the same second is
        // added to rather than overwritten.
        log.file.reset(std::fopen(platform::WideToUtf8(log.path).c_str(), "ab"));
    }
    log.failed = !log.file;
    return log.file.get();
}

void Callback(void* object, int level, const char* format, va_list arguments) {
    // Higher FFmpeg levels are less severe, so this drops info and debug chatter before any
    // formatting work is done.
    if (level > AV_LOG_WARNING || MCLogIsQuiet()) {
        return;
    }
    char line[1024];
    int printPrefix = 1;
    // The line is formatted into a fixed 1024-byte buffer, and a longer line is cut to fit. A
    // printPrefix of 1 asks for the context prefix.
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (std::FILE* file = OpenLog(log)) {
        std::fputs(line, file);
        std::fflush(file);
    }
}

void AppendLine(std::string_view bytes) {
    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (std::FILE* file = OpenLog(log)) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
    }
}

// The program's debug lines: into the log, never onto the terminal.
class LogFileSink final : public ShareCode::IDebugSink {
public:
    void Write(std::wstring_view text) override { AppendLine(platform::WideToUtf8(text)); }
};

}  // namespace

void RouteDebugLines() {
    static LogFileSink sink;
    ShareCode::SetDebugSink(&sink);
}

void RouteEngineLog() {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&Callback);
}

std::wstring EngineLogPath() {
    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    return log.file ? log.path : std::wstring();
}
