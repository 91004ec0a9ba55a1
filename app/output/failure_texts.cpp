/*
 * Puts a separator before the shared failure-reason words for an errno.
 */
#include "app/output/failure_texts.h"

#include "app/jobs/failure_reason.h"

std::wstring SystemReason(int error) {
    return L": " + SystemErrorText(error);
}
