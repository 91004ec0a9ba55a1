#pragma once

// Runs a scope with this thread's file-system user "nobody": the root user
// of a test machine reads every folder, the user of a desktop does not.
// Linux keeps the file-system user per thread, so other threads keep theirs.

#include <sys/fsuid.h>
#include <unistd.h>

namespace fhtest {

class AsNobody {
public:
    AsNobody() { ::setfsuid(kNobody); }
    ~AsNobody() { ::setfsuid(::geteuid()); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    // Whether this process may act as nobody (it is root, or nobody).
    static bool Possible() { return ::geteuid() == 0 || ::geteuid() == kNobody; }

private:
    static constexpr uid_t kNobody = 65534;
};

}  // namespace fhtest
