#pragma once

// The pictures a file holds, counted by reading it (no decoding): for
// formats such as GIF whose header announces no count.

#include <cstdint>
#include <string>

// Packets of the best video stream of the UTF-8 path up to the first read
// failure; -1 when the file does not open or has no video.
int64_t MCCountVideoPackets(const std::string& path);
