/*
 * Removes stale work files from the output folder and its product sub-folder, and does nothing for
 * an empty folder.
 */
#include "app/startup/leftover_work_files.h"

#include "app/output/app_folders.h"
#include "app/output/pending_output.h"

void RemoveLeftoverWorkFiles(const std::wstring& output) {
    if (output.empty()) return;
    RemoveStaleWorkFiles(output);
    RemoveStaleWorkFiles(GetProductOutputDir(output, false));
}
