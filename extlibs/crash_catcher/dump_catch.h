#pragma once

// The crash catcher's interface as the program sees it: one export that
// returns the root interface, whose first operation gives the catch manager,
// whose first operation registers an observer.
//
// A crash is caught by a signal handler that only writes a report file (it
// may not do more: the crashed process's heap and locks cannot be trusted).
// Observers receive the reports of earlier runs, once each, when they
// register, unless an uploader program sends them.

#include <cstdint>

namespace dravesk {

// What a report says about the crash.
struct DumpExceptionInfo {
    uint32_t exceptionCode = 0;     // the signal number (11 for SIGSEGV)
    uint32_t exceptionFlags = 0;    // the signal's code (si_code)
    uint64_t exceptionAddress = 0;  // the faulting address, when the signal has one
    uint32_t numberParameters = 0;
    int32_t processId = 0;
    int64_t time = 0;  // seconds since 1970
};

class CDumpCatchObserverBase {
public:
    // `dumpText` is the whole report.
    virtual void OnDumpCatch(const DumpExceptionInfo* info, const char* dumpText) = 0;

protected:
    ~CDumpCatchObserverBase() = default;
};

class IDumpCatchMgr {
public:
    // Registers the observer and hands it, on the calling thread, every
    // report not delivered yet; each is then marked delivered. An observer
    // must be unregistered before it goes.
    virtual bool RegisterObserver(CDumpCatchObserverBase* observer) = 0;
    virtual bool UnregisterObserver(CDumpCatchObserverBase* observer) = 0;
    // Where reports go (created with mode 0700, though never a $HOME that
    // does not exist); by default $XDG_CACHE_HOME/dravesk
    // (~/.cache/dravesk). False for a path too long to keep.
    virtual bool SetReportFolder(const char* folder) = 0;
    virtual const char* GetReportFolder() = 0;
    // The program (an absolute path) that the crash handler starts with the
    // new report's path as its one argument, to send it; empty or null: none.
    // With an uploader the reports of earlier runs stay in the folder for it,
    // and RegisterObserver hands over none. False for a path too long to keep
    // or not absolute.
    virtual bool SetUploader(const char* path) = 0;
    // Product and user identity written into every report. The handler reads
    // a copy prepared here, without locks; line breaks become blanks and each
    // value is cut at 512 bytes.
    virtual void SetClientInfo(const char* vform, const char* uid, const char* mcode) = 0;

protected:
    ~IDumpCatchMgr() = default;
};

class IBLLDumpCatchExport {
public:
    virtual IDumpCatchMgr* GetDumpCatchMgr() = 0;

protected:
    ~IBLLDumpCatchExport() = default;
};

inline constexpr char kDumpCatchExportName[] = "getBLLDumpCatchMgrExportInterface";
using GetDumpCatchExport = IBLLDumpCatchExport* (*)();

}  // namespace dravesk

// Installs the crash handler on the first call; never null.
extern "C" dravesk::IBLLDumpCatchExport* getBLLDumpCatchMgrExportInterface();
