#pragma once

// Creating and deleting folder trees, probing whether a folder can be
// written, free space of the file system that holds a path, the drive with the
// most free space, and splitting a path into its last part and its parent.
// Paths are POSIX paths in wide strings; "/" is the only separator.

#include <cstdint>
#include <string>
#include <vector>

#include "base/files/disk_roots.h"

namespace ShareCode {

// The path itself when it exists, else its nearest existing ancestor (made
// absolute against the current folder first). Empty for an empty path.
std::wstring NearestExistingFolder(const std::wstring& path);

// Free bytes available to this user and total bytes of the file system that
// holds the path (or, for a path that does not exist yet, its nearest
// existing folder). False with a failure text for an empty path
// ("Err:GetDiskSpace,路径非法,") or when the file system cannot be asked
// ("Err:GetDiskSpace,无法获取磁盘容量,<folder>,<errno>").
bool GetDiskSpace(const std::wstring& path, uint64_t& freeBytes, uint64_t& totalBytes,
                  std::wstring& failure);
// True when the free bytes available to this user are at least size1 + size2
// (a sum that overflows is never available); false when the space cannot be read.
bool HasDiskSpace(const std::wstring& path, uint64_t size1, uint64_t size2);
// Free bytes available to this user / total bytes; 0 on failure or for a file
// system without blocks.
bool GetDiskFreeRatio(const std::wstring& path, float& ratio, std::wstring& failure);

// The drive (mount point with a trailing "/") with the most free whole
// megabytes available to this user, of type other than `excludedType`
// (DiskRootType numbers); ties go to the first. With `testWrite` only drives
// whose top folder takes a new file count. Empty when none qualifies.
std::wstring PickDriveWithMostSpace(bool testWrite, int excludedType);
std::wstring PickDriveWithMostSpace(const std::vector<DiskRoot>& roots, bool testWrite,
                                    int excludedType);

// True when a new file can be created in the existing folder; the probe file
// is removed again.
bool ProbeWritableFolder(const std::wstring& folder);

// Creates the folder and every missing folder above it, except a home
// folder that does not exist (platform::WouldMakeHome). 0 on success (also
// when it exists), -1 on failure, 22 for a null path.
int CreateDirs(const wchar_t* path);
int CreateDirsA(const char* path);
// 0 when the path exists or the folder was created, -1 otherwise.
int CreateFolderShell(const std::wstring& folder);
// 0 when the path exists or the folder that is to hold it exists or was
// created, -1 otherwise.
int CreateFolderOfPath(const std::wstring& path);

// Deletes everything inside the folder; subfolders are emptied and, with
// `removeSubfolders`, removed. Symbolic links are removed themselves and never
// followed, so nothing outside the folder is touched; a folder that is itself
// a link is not entered. Failures are skipped. Always 1.
int DeleteFolderContents(const std::wstring& folder, bool removeSubfolders);
// DeleteFolderContents, then the folder itself; true when it is gone.
bool DeleteFolder(const std::wstring& folder, bool removeSubfolders);

// The text after the last "/" (one trailing "/" ignored); false when there is
// none or the path has at most one character.
bool GetLastPathPart(const std::wstring& path, std::wstring& part);
// The text up to and including that "/".
bool GetPathParent(const std::wstring& path, std::wstring& parent);

}  // namespace ShareCode
