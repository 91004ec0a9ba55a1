#pragma once

// Files compiled into the program (kit_embed_files in kit/cmake/KitEmbed.cmake
// turns a folder into a generated source). A set of them plays the role of a
// module instance: resource providers of the executable kind read from it.

#include <cstddef>
#include <span>
#include <string_view>

namespace kit {

struct EmbeddedFile {
    std::string_view path;  // relative, "/"-separated
    const unsigned char* data;
    std::size_t size;
};

struct EmbeddedFiles {
    std::span<const EmbeddedFile> files;

    // The file at `path` (exact match), or null.
    const EmbeddedFile* Find(std::string_view path) const;
};

// The handle start-up passes around as the program's instance.
using HINSTANCE = const EmbeddedFiles*;

}  // namespace kit

// Declares the accessor that kit_embed_files generates for NAME.
#define KIT_DECLARE_EMBEDDED_FILES(name) const ::kit::EmbeddedFiles& name()
