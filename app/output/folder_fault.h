#pragma once

// Whether a folder's file system answers with a fault of its own (a disk or
// a server that is down: EIO, ENOTCONN, ESTALE...) rather than about the
// name (not there, no access, a file in the way). Such a folder is told as
// one that does not answer, and kept: it comes back once its server does.

#include <string>

// The errno of the first level of `path` whose stat fails with such a
// fault; 0 when none does. Asks the file system: not on a window's thread.
int FolderFault(const std::wstring& path);
