#include "app/startup/leftover_work_files.h"

#include "app/output/app_folders.h"
#include "app/output/pending_output.h"

void RemoveLeftoverWorkFiles(const OutParamManager& settings) {
    if (settings.output.empty()) return;
    RemoveStaleWorkFiles(settings.output);
    RemoveStaleWorkFiles(GetProductOutputDir(settings.output, false));
}
