// Prints what MCMediaInfoReader reads from one file, one "name=value" line
// per field.

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/media_info.h"
#include "platform/utf.h"

namespace {

// Every overload below ends here, so each field prints as one unquoted "name=value" line.
void Line(const std::string& name, const std::string& value) {
    std::printf("%s=%s\n", name.c_str(), value.c_str());
}
void Line(const std::string& name, const std::wstring& value) {
    Line(name, platform::WideToUtf8(value));
}
// This overload keeps string literals away from the bool overload. Without it, a literal would
// convert to bool before std::string, and the bool overload's own call would recurse.
void Line(const std::string& name, const char* value) {
    Line(name, std::string(value));
}
void Line(const std::string& name, bool value) {
    Line(name, value ? "true" : "false");
}
// Without a precision argument, std::to_chars writes the shortest text that reads back to the same
// double, independent of locale. For example, 25.0 prints "25" and 0.1 prints "0.1".
void Line(const std::string& name, double value) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    Line(name, std::string(text.data(), end));
}
// The exact non-template overloads win for bool, double and strings, so this one covers the
// remaining integer types through std::to_string.
template <typename Int>
void Line(const std::string& name, Int value) {
    Line(name, std::to_string(value));
}
// The fraction prints unreduced and unchecked, for example "30000/1001" or "0/0".
void Line(const std::string& name, const MCRational& value) {
    Line(name, std::to_string(value.num) + "/" + std::to_string(value.den));
}
// Entries print in the map's key order as "prefix.key", for example "tags.title". Wide keys are
// converted to UTF-8 first so they can be concatenated.
template <typename Key, typename Value>
void Lines(const std::string& prefix, const std::map<Key, Value>& entries) {
    for (const auto& [key, value] : entries) {
        if constexpr (std::is_same_v<Key, std::wstring>) {
            Line(prefix + "." + platform::WideToUtf8(key), value);
        } else {
            Line(prefix + "." + key, value);
        }
    }
}

void PrintAudio(const std::string& p, const MCAudioInfo& a) {
    Line(p + ".codecName", a.codecName);
    Line(p + ".codecId", a.codecId);
    Line(p + ".streamIndex", a.streamIndex);
    Line(p + ".duration", a.duration);
    Line(p + ".sampleRate", a.sampleRate);
    Line(p + ".bitsPerSample", a.bitsPerSample);
    Line(p + ".channels", a.channels);
    Line(p + ".bitRate", a.bitRate);
    Line(p + ".timeBase", a.timeBase);
    Lines(p + ".metadata", a.metadata);
}

void PrintVideo(const std::string& p, const MCVideoInfo& v) {
    Line(p + ".codecName", v.codecName);
    Line(p + ".codecId", v.codecId);
    Line(p + ".streamIndex", v.streamIndex);
    Line(p + ".sizeText", v.sizeText);
    Line(p + ".width", v.width);
    Line(p + ".height", v.height);
    Line(p + ".duration", v.duration);
    Line(p + ".frameRate", v.frameRate);
    Line(p + ".frameCount", v.frameCount);
    Line(p + ".bitRate", v.bitRate);
    Line(p + ".sampleAspectRatio", v.sampleAspectRatio);
    Line(p + ".timeBase", v.timeBase);
    Lines(p + ".metadata", v.metadata);
}

void PrintSubtitle(const std::string& p, const MCSubtitleInfo& s) {
    Line(p + ".codecName", s.codecName);
    Line(p + ".codecId", s.codecId);
    Line(p + ".streamIndex", s.streamIndex);
    Lines(p + ".metadata", s.metadata);
}

// Item("audioStreams", 2) gives "audioStreams[2]", so its lines read
// "audioStreams[2].codecName=...".
std::string Item(const char* name, size_t index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mc_probe FILE\n");
        return 2;
    }
    MCMediaInfoReader reader;
    // A null result is the only failure checked; any opened file prints every field below.
    const std::unique_ptr<MCMediaInfo> info = reader.Open(argv[1]);
    if (!info) {
        std::fprintf(stderr, "mc_probe: %s holds no readable media\n", argv[1]);
        return 1;
    }
    Line("path", info->path);
    Line("formatName", info->formatName);
    Line("matchesExtension", info->MatchesExtension());
    Line("duration", info->duration);
    Line("fileSize", info->fileSize);
    Line("hasVideo", info->hasVideo);
    Line("hasAudio", info->hasAudio);
    Line("hasSubtitle", info->hasSubtitle);
    Lines("tags", info->tags);
    // The single video and audio records are printed whether or not hasVideo or hasAudio is set.
    PrintVideo("video", info->video);
    PrintAudio("audio", info->audio);
    // Each stream list is indexed from 0, in the order the vector holds.
    for (size_t i = 0; i < info->videoStreams.size(); ++i) {
        PrintVideo(Item("videoStreams", i), info->videoStreams[i]);
    }
    for (size_t i = 0; i < info->audioStreams.size(); ++i) {
        PrintAudio(Item("audioStreams", i), info->audioStreams[i]);
    }
    for (size_t i = 0; i < info->subtitleStreams.size(); ++i) {
        PrintSubtitle(Item("subtitleStreams", i), info->subtitleStreams[i]);
    }
    return 0;
}
