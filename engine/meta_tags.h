#pragma once

#include <map>
#include <string>

// Tag set carried from input to output container: tag names are upper case
// ("TITLE", "ARTIST", ...); formatSet holds each container short name of the
// file as key and value and is used as a set.
struct MCMetaTags {
    std::map<std::wstring, std::wstring> tags;
    std::map<std::wstring, std::wstring> formatSet;

    bool operator==(const MCMetaTags&) const = default;
};
