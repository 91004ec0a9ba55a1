#pragma once

// The program's side of crash reporting. The crash catcher's handler writes
// the report and starts the uploader program "FHCrashReport" (beside the
// executable), which sends it with bounded time-outs; nothing of the network
// or of the UI runs in the crashed process. At start the uploader is also
// started once for reports of earlier runs that could not be sent.

#include <atomic>
#include <string>

#include "extlibs/crash_catcher/dump_catch.h"

class CBLLUserMgr;

inline constexpr char kCrashUploaderProgram[] = "FHCrashReport";

class CBLLDumpCatchUpload final : public dravesk::CDumpCatchObserverBase {
public:
    // `uploader` empty: FHCrashReport in the executable's folder.
    explicit CBLLDumpCatchUpload(dravesk::IDumpCatchMgr* manager, std::string uploader = {});
    ~CBLLDumpCatchUpload();
    CBLLDumpCatchUpload(const CBLLDumpCatchUpload&) = delete;
    CBLLDumpCatchUpload& operator=(const CBLLDumpCatchUpload&) = delete;

    // Hands the catcher the uploader, registers, and starts the uploader for
    // left-over reports in the background. False when the uploader is
    // missing (crashes are still written, and sent at a later start).
    bool Start();

    // The identity every report carries; the handler reads a copy made here.
    void SetClientInfo(const std::string& vform, const std::string& uid, const std::string& mcode);
    // The same from the account service (at start and on every login change).
    void RefreshClientInfo(CBLLUserMgr& service);

    // Reports are sent by the uploader program: with it in place the catcher
    // hands none over. Counts the calls; never touches the network.
    void OnDumpCatch(const dravesk::DumpExceptionInfo* info, const char* dumpText) override;
    int ReportCount() const { return m_reports.load(); }

private:
    dravesk::IDumpCatchMgr* m_manager;
    std::string m_uploader;
    bool m_registered = false;
    std::atomic<int> m_reports{0};
};
