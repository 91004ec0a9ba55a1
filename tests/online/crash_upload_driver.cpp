// A program that crashes on purpose with the crash catcher installed.
//   crash_upload_driver MODE FOLDER UPLOADER VFORM UID MCODE
// MODE: segv, abort, or threads (two threads fault at the same moment).
// UPLOADER "-" for none.

#include <sys/mman.h>

#include <barrier>
#include <cstdlib>
#include <string>
#include <thread>

#include "extlibs/crash_catcher/dump_catch.h"

namespace {

[[noreturn]] void Fault() {
    // A page nobody may touch: a real fault the compiler cannot foresee.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        return 100;
    }
    const std::string mode = argv[1];
    dravesk::IDumpCatchMgr* manager = getBLLDumpCatchMgrExportInterface()->GetDumpCatchMgr();
    if (!manager->SetReportFolder(argv[2]) ||
        !manager->SetUploader(std::string(argv[3]) == "-" ? "" : argv[3])) {
        return 101;
    }
    manager->SetClientInfo("old", "old", "old");
    manager->SetClientInfo(argv[4], argv[5], argv[6]);
    if (mode == "segv") {
        Fault();
    }
    if (mode == "abort") {
        std::abort();
    }
    if (mode == "threads") {
        std::barrier start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            Fault();
        });
        start.arrive_and_wait();
        Fault();
    }
    return 102;
}
