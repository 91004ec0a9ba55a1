#pragma once

// Whether a file's first bytes are those of a media format FFmpeg knows, its
// name aside: tells a damaged or cut media file from one that never was media.

#include <string>

// True when the start of the UTF-8 path is recognised as some media format.
bool MCLooksLikeMedia(const std::string& path);
