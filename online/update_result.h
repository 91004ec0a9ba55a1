#pragma once

// What the updater did, handed to the program it starts again: a small file
// "update-result" in the per-user data folder, written by the updater before
// it starts the program, read and removed by the program at start, so the
// user is told once.
//
// The file holds "outcome=<word>" and "version=<digits>" lines.

#include <optional>
#include <string>

enum class UpdateOutcome {
    Updated,          // the new version runs
    RolledBack,       // the new version did not come up; the old one is back
    NothingNewer,     // the service offered no newer version
    SystemInstall,    // installed for all users: not ours to replace
    Refused,          // the manifest or package did not verify
    NotDownloaded,    // the service or the transfer failed
    NotInstalled,     // the package could not be unpacked or swapped in
    NoUpdateKey,      // the installation names no key, so nothing can verify
    NoSpace,          // the disk has no room for the new version
    Cancelled,        // the user cancelled the download or the install
    TimedOut,         // the download did not finish within its deadline
    NoProgramFolder,  // the program's folder is gone
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::NotInstalled;
    std::string version;  // the offered version code; may be empty
};

inline constexpr char kUpdateResultFile[] = "update-result";

// Writes the file in `dataFolder` (replacing it as a whole, never through a
// link in its place); false when it cannot. An empty or relative folder
// means there is no data folder: nothing is written or taken.
bool WriteUpdateResult(const std::string& dataFolder, const UpdateResult& result);

// Reads and removes the file in `dataFolder`; nullopt when there is none or
// it is not the updater's. Anything but a small regular file (a FIFO, a
// device) is passed over without waiting.
std::optional<UpdateResult> TakeUpdateResult(const std::string& dataFolder);
