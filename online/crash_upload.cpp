/*
 * Connects the crash catcher to the external uploader program. The constructor settles the
 * uploader path. Start hands that path to the manager, registers this object as observer and
 * spawns one detached uploader run for pending reports. The destructor unregisters only if
 * registration succeeded. Client identity is pushed into the manager on demand, and OnDumpCatch
 * only counts.
 */
#include "online/crash_upload.h"

#include <unistd.h>

#include <utility>

#include "base/files/path_helpers.h"
#include "extlibs/orvan/user_export.h"
#include "online/user_mgr.h"
#include "platform/kernel_handle.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace {

// Appends the program name straight onto the folder with no separator added here; a folder that
// cannot be found gives an empty path, which makes Start return false.
std::string DefaultUploader() {
    std::wstring folder;
    return ShareCode::GetExeDir(folder) ? platform::WideToUtf8(folder) + kCrashUploaderProgram
                                        : std::string();
}

}  // namespace

CBLLDumpCatchUpload::CBLLDumpCatchUpload(dravesk::IDumpCatchMgr* manager, std::string uploader)
    : m_manager(manager), m_uploader(uploader.empty() ? DefaultUploader() : std::move(uploader)) {}

CBLLDumpCatchUpload::~CBLLDumpCatchUpload() {
    if (m_registered && m_manager != nullptr) {
        m_manager->UnregisterObserver(this);
    }
}

// Checks run in order: no manager, empty path, file not executable for this process, SetUploader
// refusing; any of them returns false before registration, so no observer is left behind.
bool CBLLDumpCatchUpload::Start() {
    if (m_manager == nullptr || m_uploader.empty() || ::access(m_uploader.c_str(), X_OK) != 0 ||
        !m_manager->SetUploader(m_uploader.c_str())) {
        return false;
    }
    // A failed registration is recorded, not fatal: the pending run still starts, and the
    // destructor then skips unregistering.
    m_registered = m_manager->RegisterObserver(this);
    platform::SpawnRequest request;
    request.program = m_uploader;
    request.arguments = {"--pending", m_manager->GetReportFolder()};
    request.stdOutput = platform::INVALID_HANDLE_VALUE;
    // Bounded by its own time-outs; a short run of ours must not cut it off.
    request.endWithParent = false;
    platform::HANDLE process = nullptr;
    // On this failure the catcher already holds the uploader and the observer may be registered;
    // only the background run is missing.
    if (platform::SpawnProcess(request, &process) != 0) {
        return false;
    }
    // It runs on its own, bounded by its time-outs; only our handle goes.
    platform::CloseHandle(process);
    return true;
}

void CBLLDumpCatchUpload::SetClientInfo(const std::string& vform, const std::string& uid,
                                        const std::string& mcode) {
    if (m_manager != nullptr) {
        m_manager->SetClientInfo(vform.c_str(), uid.c_str(), mcode.c_str());
    }
}

void CBLLDumpCatchUpload::RefreshClientInfo(CBLLUserMgr& service) {
    orvan::IUserLocalInfo* local = service.GetLocalInfo();
    orvan::IUserInfo* user = service.GetUserInfo();
    // If either info object is missing, the previously set identity stays in place.
    if (local == nullptr || user == nullptr) {
        return;
    }
    SetClientInfo(platform::WideToUtf8(local->GetVersionInfo()),
                  platform::WideToUtf8(user->GetUserId()),
                  platform::WideToUtf8(local->GetMachineCode()));
}

// Both arguments are ignored; only the counter changes, and it is atomic so ReportCount reads it
// without a lock.
void CBLLDumpCatchUpload::OnDumpCatch(const dravesk::DumpExceptionInfo*, const char*) {
    ++m_reports;
}
