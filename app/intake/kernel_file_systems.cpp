/*
 * Decides whether a path lies on one of the kernel's pseudo file systems by asking statfs for the
 * file system's type and looking that number up in a fixed table of eighteen type values. A path
 * that statfs cannot read answers false.
 */
#include "app/intake/kernel_file_systems.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

namespace {

// Types that linux/magic.h leaves out.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseCtlMagic = 0x65735543;

constexpr std::array<unsigned long, 18> kKernelTypes = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,   SELINUX_MAGIC,      SMACK_MAGIC,
    BPF_FS_MAGIC,     PSTOREFS_MAGIC, EFIVARFS_MAGIC,     BINFMTFS_MAGIC,     NSFS_MAGIC,
    kConfigFsMagic,   kMqueueMagic,   kFuseCtlMagic,
};

}  // namespace

bool OnKernelFileSystem(const char* path) {
    struct statfs info {};
    if (::statfs(path, &info) != 0) return false;
    // f_type is signed on some targets; the magic numbers are 32 bits.
    const auto type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    return std::find(kKernelTypes.begin(), kKernelTypes.end(), type) != kKernelTypes.end();
}
