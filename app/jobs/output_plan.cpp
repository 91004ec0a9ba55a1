/*
 * Builds a row's planned output path: the extension comes from the session and the chosen format,
 * the name from the row's title, and the folder from the job's choice of one output folder, the
 * source's own folder, or a product sub-folder beside the source.
 */
#include "app/jobs/output_plan.h"

#include "app/formats/output_formats.h"
#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"

std::wstring OutputExtension(const ItemFileList& row, const JobSettings& job) {
    if (job.session != kSessionVideo) {
        return L"gif";
    }
    const OutputFormat& format = OutputFormatOf(job.param.format);
    const std::wstring sourceExtension = GetFileExt(row.Text(ItemFileList::SourcePath));
    return std::wstring(OutputExtensionOf(format, row.IsKeepFormat(), sourceExtension));
}

std::wstring PlanOutputPath(const ItemFileList& row, const JobSettings& job) {
    const std::wstring name = row.Text(ItemFileList::Title) + L"." + OutputExtension(row, job);
    if (!job.nextToSource) {
        return JoinPath(job.outputDir, name);
    }
    const std::wstring sourceDir = GetDirOfPath(row.Text(ItemFileList::SourcePath));
    if (job.productSubfolder) {
        // A non-empty subfolderBeside is used as given; otherwise GetProductOutputDir is called
        // with create set, so planning the path already makes the folder on disk.
        const std::wstring folder = job.subfolderBeside.empty()
                                        ? GetProductOutputDir(sourceDir, true)
                                        : job.subfolderBeside;
        return JoinPath(folder, name);
    }
    return JoinPath(sourceDir, name);
}
