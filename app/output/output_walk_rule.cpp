/*
 * Folders are skipped by name alone; files by a stat, following links, checked against the record
 * of written outputs.
 */
#include "app/output/output_walk_rule.h"

#include <sys/stat.h>

#include "app/output/app_folders.h"
#include "platform/utf.h"

bool OutputWalkRule::SkipsFolder(const std::filesystem::path& folder) const {
    return IsProductOutputDirName(platform::Utf8ToWide(folder.filename().string()));
}

bool OutputWalkRule::SkipsFile(const std::filesystem::path& file) const {
    // An empty record needs no stat.
    if (m_written.Empty()) return false;
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && m_written.HoldsFile(file.string(), info);
}
