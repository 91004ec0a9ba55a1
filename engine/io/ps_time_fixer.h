#pragma once

// Time stamps of H.264 in an MPEG program stream that readers would take for
// the wrong picture.
//
// The program-stream muxer fills packs of a fixed size and dates each by the
// first picture whose first byte lies in it. FFmpeg's reader dates a picture
// by the pack in which it recognises the picture (its first NAL header byte,
// or for a slice the byte after it). When a pack begins between the two, that
// is inside a picture's start code, the reader gives the picture the pack's
// time, which belongs to a later picture, and gives that picture the same
// time again: read back, the times stand still and go backwards. Such a pack
// loses its time stamp (its bytes become stuffing, the file keeps its size);
// both pictures then read back without a time, which players fill in.

#include <string>

// Fixes the file in place. 0 or a negative AVERROR code; `dropped` (may be
// null) gets the number of packs that lost their time stamp.
int DropSplitPictureTimes(const std::string& path, int* dropped);

// The same on bytes in memory; the number of packs changed.
int DropSplitPictureTimes(unsigned char* data, size_t size);
