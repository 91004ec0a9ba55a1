#pragma once

// A system error in the user's words (translated), for the failures a job
// or an analysis meets on the disk: missing, not writable, full, name too
// long. Other errors keep the system's own text.

#include <string>

// The words for an errno.
std::wstring SystemErrorText(int error);

// ": " and SystemErrorText(error), to follow a failure's label.
std::wstring SystemReason(int error);
