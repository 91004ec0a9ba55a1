// The library's one export.

#include <memory>
#include <mutex>

#include "extlibs/orvan/account_service.h"

namespace {

std::mutex g_rootMutex;
std::unique_ptr<orvan::AccountService> g_root;

}  // namespace

// Creates the service on the first call under the mutex, so concurrent callers get one shared
// instance; the argument is ignored.
extern "C" __attribute__((visibility("default"))) orvan::IUserExport* GetORVANExport(void*) {
    std::lock_guard lock(g_rootMutex);
    if (!g_root) {
        g_root = std::make_unique<orvan::AccountService>();
    }
    return g_root.get();
}
