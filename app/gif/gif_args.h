#pragma once

// The optimiser's command line for one GIF row, and the colour-table fact of
// the source file that decides the colour reduction.

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/compress_param.h"

// What the GIF compression needs to know of a row.
struct GifSource {
    std::wstring sourcePath;
    int width = 0;
    int height = 0;
    uint64_t frameCount = 0;  // 0: unknown
};

// Size field N of a colour table: the table holds 2^(N+1) entries.
constexpr int kGifUnknownTableBits = 7;

// N of the colour table that governs the source's colours. With a global
// table: its size field (bits 0-2 of byte 10). Without one: the largest local
// table of any image. An unreadable file, one shorter than 11 bytes, or one
// without any colour table gives kGifUnknownTableBits. The walk over the
// blocks stops at the first damaged or truncated block.
int ReadGifColourTableBits(const std::string& utf8Path);

// The "--colors=K" value for a table of 2^(N+1) entries at the compression
// level, or 0 when no colour reduction is asked for.
int GifColourCount(int tableBits, int compressLevel);

// Output size "WxH" from the size percentage (truncating; 0 becomes 1).
std::string GifResizeText(int width, int height, int pixscale);

// Whether every frame is unpacked to full size first ("-U"): only for fewer
// than 2^30 frames and 2^30 pixels in all; an unknown frame count never.
bool GifUnpackFrames(int width, int height, uint64_t frameCount);

// The full argument vector, "gifsicle" first:
//   gifsicle [-U] --resize WxH IN [--colors=K] -O3 -o OUT
// Input (the source path) and output travel as UTF-8.
std::vector<std::string> BuildGifsicleArgs(const GifSource& source, const CompressParam& settings,
                                           int tableBits, const std::wstring& outputPath);
