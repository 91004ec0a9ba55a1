#include "app/jobs/output_plan.h"

#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"

std::wstring OutputExtension(const ItemFileList& row, const OutParamManager& settings) {
    if (settings.sessiontype != kSessionVideo) {
        return L"gif";
    }
    const auto video = settings.sessions.find(kSessionVideo);
    const bool keepSource = video != settings.sessions.end() && video->second.format.empty();
    if (!keepSource || !row.IsKeepFormat()) {
        return L"mp4";
    }
    return GetFileExt(row.Text(ItemFileList::SourcePath));
}

std::wstring PlanOutputPath(const ItemFileList& row, const OutParamManager& settings) {
    const std::wstring name = row.Text(ItemFileList::Title) + L"." + OutputExtension(row, settings);
    if (!settings.needsourcedir) {
        return JoinPath(settings.output, name);
    }
    const std::wstring sourceDir = GetDirOfPath(row.Text(ItemFileList::SourcePath));
    if (settings.createdir) {
        return JoinPath(GetProductOutputDir(sourceDir, true), name);
    }
    return JoinPath(sourceDir, name);
}
