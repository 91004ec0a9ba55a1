#pragma once

// How the engine hands local paths to FFmpeg. FFmpeg takes the text before a
// ':' for a protocol name, so a relative path like "a:b.mp4" would not open as
// a file; such paths get FFmpeg's "file:" prefix. Absolute paths start with
// '/' and can never look like a protocol.

#include <string>

// The URL under which FFmpeg opens the UTF-8 path.
std::string UrlOfLocalPath(const std::string& path);

// The local path behind a URL made by UrlOfLocalPath (a leading "file:"
// dropped); empty for null.
std::string LocalPathOfUrl(const char* url);
