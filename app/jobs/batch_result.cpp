/*
 * Reset assigns a default object; ResetEventData leaves counts and failures.
 */
#include "app/jobs/batch_result.h"

void BatchResult::Reset() {
    *this = BatchResult();
}

void BatchResult::ResetEventData() {
    exportFormat.clear();
    resultFlag = false;
    jobParams.clear();
    compressSizes.clear();
}
