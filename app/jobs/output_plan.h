#pragma once

// Where a row's output goes: the extension by session and format, and the
// folder by the output choices of the settings.

#include <string>

#include "app/rows/item_file_list.h"
#include "app/settings/out_param_manager.h"

// "gif" in the GIF session; in the video session the output format's (the
// source's when the format keeps it and the row's type can be kept).
std::wstring OutputExtension(const ItemFileList& row, const OutParamManager& settings);
// The planned output path. With outputs next to the sources and a product
// sub-folder, that folder is created beside the source.
std::wstring PlanOutputPath(const ItemFileList& row, const OutParamManager& settings);
