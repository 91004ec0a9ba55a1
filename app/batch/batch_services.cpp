/*
 * Builds the program's own services and fills the empty members of a partial set from them, so
 * every member is present when the batch control uses it.
 */
#include "app/batch/batch_services.h"

#include "app/output/app_folders.h"
#include "app/output/pending_output.h"
#include "app/output/unique_file.h"
#include "base/files/drive_list.h"

BatchServices BatchServices::System() {
    BatchServices services;
    // With nobody to ask, the answer 0 counts as no, so every tip takes its no branch.
    services.askTip = [](const BatchQuestion&) { return 0; };
    services.disks = &ShareCode::SystemDiskQuery();
    services.mostFreeDrive = [] {
        ShareCode::CDriveList drives;
        return ShareCode::GetMostFreeDrive(drives, ShareCode::DRIVE_FIXED);
    };
    services.createFolderTree = CreateDirectoryTree;
    services.desktopDir = GetDesktopDir;
    services.backend = MakeCompressBackend();
    services.sweepWorkFiles = RemoveStaleWorkFiles;
    return services;
}

BatchServices BatchServices::OrSystem() const {
    BatchServices filled = *this;
    const bool complete = askTip && disks && mostFreeDrive && createFolderTree && desktopDir &&
                          backend && sweepWorkFiles;
    // A complete set is returned as it is, without calling System(), which makes a new backend on
    // each call.
    if (complete) return filled;
    // A single System() fills every gap, and members the caller set are kept.
    const BatchServices system = System();
    if (!filled.askTip) filled.askTip = system.askTip;
    if (!filled.disks) filled.disks = system.disks;
    if (!filled.mostFreeDrive) filled.mostFreeDrive = system.mostFreeDrive;
    if (!filled.createFolderTree) filled.createFolderTree = system.createFolderTree;
    if (!filled.desktopDir) filled.desktopDir = system.desktopDir;
    if (!filled.backend) filled.backend = system.backend;
    if (!filled.sweepWorkFiles) filled.sweepWorkFiles = system.sweepWorkFiles;
    return filled;
}
