#pragma once

// The video session's output formats, one row each, in the order of the
// items of the main window's format combo ("cmb_outformat" in
// page_convert.xml). A new format is a row here and an item there.

#include <array>
#include <cstddef>
#include <string_view>

struct OutputFormat {
    // Stored as CompressParam::format and in the settings file; "" keeps
    // the source's container.
    std::wstring_view name;
    // The combo item's text as the layout writes it (before translation).
    std::wstring_view label;
    // The output's extension; "" is the source's, where its type may be kept.
    std::wstring_view extension;
    // The engine's muxer; "" lets the output's extension choose it, as
    // for both rows here.
    std::string_view container;
    // The engine's video encoder.
    std::string_view videoCodec;
    // Where no other choice is made or a stored one is unknown.
    bool byDefault;
};

inline constexpr std::array<OutputFormat, 2> kOutputFormats = {{
    {L"", L"  源格式导出", L"", "", "libx264", false},
    {L"mp4", L"  MP4", L"mp4", "", "libx264", true},
}};

constexpr const OutputFormat& DefaultOutputFormat() {
    for (const OutputFormat& format : kOutputFormats) {
        if (format.byDefault) return format;
    }
    return kOutputFormats.back();
}

// The row of a stored name; none for an unknown one.
constexpr const OutputFormat* FindOutputFormat(std::wstring_view name) {
    for (const OutputFormat& format : kOutputFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// The row of a stored name, the default for an unknown one.
constexpr const OutputFormat& OutputFormatOf(std::wstring_view name) {
    const OutputFormat* format = FindOutputFormat(name);
    return format ? *format : DefaultOutputFormat();
}

// The combo item of a stored name (the default's for an unknown one).
constexpr std::size_t OutputFormatIndex(std::wstring_view name) {
    return static_cast<std::size_t>(&OutputFormatOf(name) - kOutputFormats.data());
}

// The extension a row gets: the format's own, or the source's when the
// format keeps it and `sourceKept` says the source's type may be kept, else
// the default format's.
constexpr std::wstring_view OutputExtensionOf(const OutputFormat& format, bool sourceKept,
                                              std::wstring_view sourceExtension) {
    if (!format.extension.empty()) return format.extension;
    return sourceKept ? sourceExtension : DefaultOutputFormat().extension;
}
