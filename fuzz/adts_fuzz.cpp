// The ADTS frame count of raw AAC, on any bytes read through a stream in
// memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/io/aac_fmt_bugfixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;  // fmemopen wants a buffer
    std::vector<unsigned char> bytes(data, data + size);
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(bytes.data(), bytes.size(), "rb"),
                                                     &fclose);
    if (!file) return 0;
    const int64_t start = FindFirstAdtsSync(file.get());
    CountAdtsFrames(file.get(), start);
    return 0;
}
