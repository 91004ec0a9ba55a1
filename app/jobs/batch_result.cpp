#include "app/jobs/batch_result.h"

void BatchResult::Reset() {
    *this = BatchResult();
}

void BatchResult::ResetEventData() {
    lastRow = nullptr;
    exportFormat.clear();
    resultFlag = false;
    jobParams.clear();
    compressSizes.clear();
}
