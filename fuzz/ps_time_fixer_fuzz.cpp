// The program stream walk that drops split pictures' time stamps, on any
// bytes (it changes them in place, so it works on a copy).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/io/ps_time_fixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    DropSplitPictureTimes(bytes.data(), bytes.size());
    return 0;
}
