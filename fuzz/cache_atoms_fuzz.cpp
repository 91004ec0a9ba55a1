// The qlv and qsv importers' readers on any bytes: the top-level atom walk
// (through a stream in memory and through a path), the description atom's
// text, and the qsv header check.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/cache_import/qlv_parser.h"
#include "engine/cache_import/qsv_parser.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CQsvParser::IsQsvHeader(data, static_cast<int64_t>(size));
    if (size == 0) return 0;  // fmemopen wants a buffer
    std::vector<uint8_t> bytes(data, data + size);
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(bytes.data(), bytes.size(), "rb"),
                                                     &fclose);
    if (!file) return 0;
    const std::vector<IsoAtom> atoms = ReadTopLevelAtoms(file.get(), static_cast<int64_t>(size));
    int64_t end = 0;
    for (const IsoAtom& atom : atoms) {
        // Each atom lies whole inside the file, right behind the one before.
        if (atom.offset != end || atom.size < atom.headerSize ||
            atom.offset + atom.size > static_cast<int64_t>(size)) {
            __builtin_trap();
        }
        end = atom.offset + atom.size;
    }
    static MemoryFile memory;
    if (memory.Set(data, size)) {
        const std::atomic<bool> stop{false};
        QlvParser::ReadDescription(memory.Path(), &stop);
    }
    return 0;
}
