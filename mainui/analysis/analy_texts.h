#pragma once

// The texts of the add dialog: its counter, its overall percent and the
// reasons it gives for the paths it turns away (translated, context "text";
// Tr is safe on the worker thread).

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/intake/file_intake.h"
#include "app/intake/intake_worker.h"  // AnalyFilePercent, AnalyPercent

// "%0<d>d/<n>" filled with `index` (1-based), d = the digits of n:
// 1 of 20 -> "01/20", 1 of 5 -> "1/5", 1 of 100 -> "001/100".
std::wstring AnalyCounterText(size_t index, size_t count);

// Why the intake turned `path` away (app/intake/intake_texts.h), a line
// break and the path.
std::wstring RejectedPathText(const IntakeOutcome& outcome, const std::wstring& path);
// A file of `page`'s kind that came from outside the window while another
// page showed: where to add it (app/intake/intake_texts.h), a line break
// and the path.
std::wstring OtherPageText(int32_t page, const std::wstring& path);
