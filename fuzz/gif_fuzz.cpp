// The GIF entry's readers on any bytes: the block walk that sums the delays
// and finds the canvas, and the one that finds the governing colour table.

#include <cstddef>
#include <cstdint>

#include "app/gif/gif_args.h"
#include "app/gif/gif_timeline.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile memory;
    if (!memory.Set(data, size)) return 0;
    const GifTimeline timeline = ReadGifTimeline(memory.Path());
    // Every image takes ten bytes at least; edges are sums of two 16-bit fields.
    if (timeline.images < 0 || timeline.images > static_cast<int64_t>(size) / 10 ||
        timeline.delayCs < 0 || timeline.delayCs > timeline.images * 65535 ||
        timeline.canvasWidth < 0 || timeline.canvasWidth > 2 * 65535 || timeline.canvasHeight < 0 ||
        timeline.canvasHeight > 2 * 65535 || (timeline.complete && timeline.cut) ||
        (!timeline.gif && timeline.images != 0)) {
        __builtin_trap();
    }
    const int bits = ReadGifColourTableBits(memory.Path());
    if (bits < 0 || bits > kGifUnknownTableBits) __builtin_trap();
    return 0;
}
