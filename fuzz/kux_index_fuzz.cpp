// The kux index parser alone, on the bytes as read from 0xA00000: quick
// enough for many more inputs than the whole-file target reaches.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cache_import/kux_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the bytes given: ASan sees any read past them.
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<KuxSegment> segments;
    bool single = false;
    const int64_t fileSize = KuxIOContext::kDataOffset + static_cast<int64_t>(size);
    if (KuxIOContext::ParseIndex(bytes.data(), static_cast<int64_t>(bytes.size()), fileSize,
                                 &segments, &single) == 0) {
        // An accepted index places every segment it announced, no more.
        if (segments.empty() || segments.size() > 255 || (single && segments.size() != 1)) {
            __builtin_trap();
        }
    }
    return 0;
}
