#pragma once

// The kernel's pseudo file systems (proc, sysfs, devpts, cgroup, debugfs,
// tracefs, securityfs and the like): their files describe the running
// system, not the user's media, and through proc's links they lead
// anywhere. Told apart by the file system's type (statfs).

// Whether `path` (links followed) lies on one; false when it cannot be
// told.
bool OnKernelFileSystem(const char* path);
