#pragma once

// A system error in the user's words (translated), to follow a failure's
// label: the words of the failure reasons (app/jobs/failure_reason.h), so
// that an errno reads the same wherever it is met.

#include <string>

// ": " and the words for `error`.
std::wstring SystemReason(int error);
