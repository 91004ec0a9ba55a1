/*
 * Finds an embedded file by scanning the set in order and returning the first entry whose path
 * matches exactly.
 */
#include "kit/res/embedded_files.h"

namespace kit {

const EmbeddedFile* EmbeddedFiles::Find(std::string_view path) const {
    for (const EmbeddedFile& file : files) {
        if (file.path == path) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace kit
