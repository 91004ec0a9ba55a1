#pragma once

// How a split names its files: the runner's callers may name them their way.

#include <cstdint>
#include <string>

// Builds the file name of one segment into out.
using SegmentNameFn = void (*)(std::string& out, void* userData, const std::string& src,
                               const std::string& dst, int64_t start, int64_t end,
                               const std::string& ext);

// The default name: dst folder, '/', the source's file name without its
// extension, '_', start, '_', end, '.', ext ("/out/clip_0_10000000.mp4").
// Different ranges always give different names.
void MakeSegmentFileName(std::string& out, void* userData, const std::string& src,
                         const std::string& dst, int64_t start, int64_t end,
                         const std::string& ext);
