#pragma once

// Where a row's output goes: the extension by session and format, and the
// folder by the output choices of the job.

#include <string>

#include "app/jobs/job_settings.h"
#include "app/rows/item_file_list.h"

// "gif" in the GIF session; in the video session the output format's (the
// source's when the record's format keeps it and the row's type can be kept).
std::wstring OutputExtension(const ItemFileList& row, const JobSettings& job);
// The planned output path. With outputs next to the sources and a product
// sub-folder, that folder is created beside the source.
std::wstring PlanOutputPath(const ItemFileList& row, const JobSettings& job);
