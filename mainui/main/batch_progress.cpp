/*
 * Derives the batch strip's numbers and the results folder from row snapshots alone, without
 * touching any window.
 */
#include "mainui/main/batch_progress.h"

#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"
#include "app/rows/item_file_list.h"

TotalProgress ComputeTotalProgress(int32_t finished, const std::vector<BatchRowView>& rows) {
    int64_t running = 0;
    int64_t sum = 0;
    for (const BatchRowView& row : rows) {
        // Rows without the running bit add nothing, not even to the total.
        if ((row.state & ItemFileList::ROW_RUNNING) == 0) continue;
        ++running;
        sum += row.progress;
    }
    TotalProgress total;
    total.done = finished > 0 ? finished : 0;
    total.total = static_cast<int>(running) + total.done;
    // Only jobs that exist count: 2 ended of 2 reads 100 %, not 2 of 3.
    if (total.total > 0) {
        // Ended jobs count 100 % each and running rows by their progress: 1 ended plus rows at 50
        // and 30 give (100 + 80) / 3 = 60 %.
        total.percent = static_cast<int>((100 * int64_t{total.done} + sum) / total.total);
    }
    return total;
}

std::wstring BatchResultFolder(const std::vector<BatchRowView>& rows,
                               const OutParamManager& settings, bool create) {
    for (const BatchRowView& row : rows) {
        // Only a row whose state is exactly ROW_DONE with a known output decides, and the first
        // one in list order wins.
        if (row.state == ItemFileList::ROW_DONE && !row.output.empty()) {
            return GetDirOfPath(row.output);
        }
    }
    if (settings.needsourcedir) return {};
    return settings.createdir ? GetProductOutputDir(settings.output, create) : settings.output;
}
