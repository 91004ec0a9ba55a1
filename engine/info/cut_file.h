#pragma once

// Whether a media file is known to be cut: it ends before the size its own
// container gives (a download or copy that stopped early). Only containers
// that state their size can tell: AVI (its RIFF chunk), the MP4 family (its
// top-level boxes), Matroska and WebM (the segment), FLV (the "filesize" of
// its metadata, and its last tag). Any other file is never known to be cut.

#include <string>

// The file at the UTF-8 path; formatName is the name of FFmpeg's input
// format that read it ("avi", "mov,mp4,m4a,3gp,3g2,mj2", ...).
bool MCIsCutFile(const std::string& path, const std::string& formatName);
