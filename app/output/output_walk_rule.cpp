#include "app/output/output_walk_rule.h"

#include <sys/stat.h>

#include "app/output/app_folders.h"
#include "platform/utf.h"

OutputWalkRule::OutputWalkRule(const OutParamManager& settings) {
    if (settings.needsourcedir || settings.output.empty()) return;
    const std::wstring folder =
        settings.createdir ? GetProductOutputDir(settings.output, false) : settings.output;
    struct stat info {};
    if (::stat(platform::WideToUtf8(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        m_output = std::make_pair(info.st_dev, info.st_ino);
    }
}

bool OutputWalkRule::SkipsStart(const std::filesystem::path& folder) const {
    return IsOutputFolder(folder);
}

bool OutputWalkRule::SkipsFolder(const std::filesystem::path& folder) const {
    return IsProductOutputDirName(platform::Utf8ToWide(folder.filename().string())) ||
           IsOutputFolder(folder);
}

bool OutputWalkRule::IsOutputFolder(const std::filesystem::path& folder) const {
    if (!m_output) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && info.st_dev == m_output->first &&
           info.st_ino == m_output->second;
}
