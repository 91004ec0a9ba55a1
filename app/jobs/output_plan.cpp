#include "app/jobs/output_plan.h"

#include "app/formats/output_formats.h"
#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"

std::wstring OutputExtension(const ItemFileList& row, const OutParamManager& settings) {
    if (settings.sessiontype != kSessionVideo) {
        return L"gif";
    }
    const auto video = settings.sessions.find(kSessionVideo);
    const OutputFormat& format = video != settings.sessions.end()
                                     ? OutputFormatOf(video->second.format)
                                     : DefaultOutputFormat();
    const std::wstring sourceExtension = GetFileExt(row.Text(ItemFileList::SourcePath));
    return std::wstring(OutputExtensionOf(format, row.IsKeepFormat(), sourceExtension));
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
