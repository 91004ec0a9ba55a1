// A program copy for the single-instance tests. The runtime folder comes from
// the environment the test sets.
//   single_exe_driver first   -> "first" or "second" on standard output; as
//                                the first copy, says "activated" for each
//                                raise request and runs until killed
//   single_exe_driver check TIMEOUT_MS
//                             -> exit code 1 when it is the first copy, 0 when
//                                another copy is running (after asking it to
//                                raise its window)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/system/single_exe.h"

namespace {

constexpr wchar_t kMutex[] = L"MUTEX_FHVIDEOCOMPRESSOR_TEST";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 100;
    }
    const std::string mode = argv[1];
    ShareCode::CSingleExe guard(kMutex, L"MainClsFHVIDEOCOMPRESSOR",
                                L"Fernhollow Video Compressor");
    if (mode == "first") {
        guard.SetActivateHandler([] {
            std::printf("activated\n");
            std::fflush(stdout);
            return ShareCode::CSingleExe::Reply::Raised;
        });
        const bool first = guard.Check();
        std::printf(first ? "first\n" : "second\n");
        std::fflush(stdout);
        if (!first) {
            return 0;
        }
        while (true) {
            ::pause();
        }
    }
    if (mode == "check" && argc == 3) {
        guard.SetTimeout(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        return guard.Check() ? 1 : 0;
    }
    return 101;
}
