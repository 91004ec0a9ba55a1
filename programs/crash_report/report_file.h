#pragma once

// The uploader sends and deletes only what the crash catcher wrote: a regular
// file (never through a symbolic link, never one with other names) of the
// user's own, directly in the catcher's folder (itself no symbolic link), named
// "crash-<pid>-<seconds>.txt", at most kMaxReportBytes, starting with the
// catcher's header line. Anything else is refused and left as it is.

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>

namespace crashup {

inline constexpr size_t kMaxReportBytes = 1 << 20;
inline constexpr char kReportHeader[] = "dravesk crash report\n";

struct ReportFile {
    std::string text;
    dev_t device = 0;
    ino_t inode = 0;
    // The crash folder it was read from.
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    time_t modified = 0;
};

// True for "crash-<digits>-<digits>.txt".
bool IsReportName(const std::string& name);

// True when `folder` is the catcher's folder `crashFolder` (`folder` in any
// spelling, links followed); false when either is missing or `crashFolder`
// is itself a symbolic link.
bool IsCrashFolder(const std::string& folder, const std::string& crashFolder);

// Empty with the report read into `report`; otherwise why it is refused.
std::string OpenReport(const std::string& path, const std::string& crashFolder, ReportFile& report);

// Removes the report when the path still names the file that was read.
bool DeleteReport(const std::string& path, const ReportFile& report);

// Text from elsewhere (a service reply, a path) fit for a terminal: printable
// ASCII only, others as '?', cut to `maxLength` characters with "...".
std::string TerminalSafe(const std::string& text, size_t maxLength = 160);

}  // namespace crashup
