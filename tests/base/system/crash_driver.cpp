// A program that loads the crash catcher from its own folder, as the real
// program does.
//   crash_driver crash FOLDER     reports into FOLDER, then dies of SIGSEGV
//   crash_driver deliver FOLDER   registers an observer and prints, for each
//                                 report handed to it, "report <signal> <pid>"

#include <sys/mman.h>

#include <cstdio>
#include <string>

#include "base/system/crash_catcher_loader.h"

namespace {

class PrintingObserver : public dravesk::CDumpCatchObserverBase {
public:
    virtual ~PrintingObserver() = default;
    void OnDumpCatch(const dravesk::DumpExceptionInfo* info, const char* dumpText) override {
        std::printf("report %u %d %s\n", info->exceptionCode, info->processId,
                    std::string(dumpText).find("SIGSEGV") != std::string::npos ? "SIGSEGV" : "-");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 100;
    }
    const std::string mode = argv[1];
    ShareCode::CDraveskDll loader;
    dravesk::IBLLDumpCatchExport* root = loader.GetInterface();
    if (root == nullptr) {
        return 2;
    }
    dravesk::IDumpCatchMgr* manager = root->GetDumpCatchMgr();
    if (!manager->SetReportFolder(argv[2])) {
        return 3;
    }
    if (mode == "crash") {
        // A page nobody may touch: a real fault, not one the compiler could
        // see coming and turn into something else.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            return 4;
        }
        *static_cast<volatile int*>(page) = 1;
        return 5;
    }
    if (mode == "deliver") {
        PrintingObserver observer;
        manager->RegisterObserver(&observer);
        manager->UnregisterObserver(&observer);
        return 0;
    }
    return 101;
}
