#pragma once

// The batch drivers' report: one line per row and a closing count line, the
// same for the headless driver and the window's scripted journey, so that
// scripts read both alike.
//
//   row=I state=S progress=P src=SOURCE out=OUTPUT error=TEXT
//   finished=N succeeded=M failed=K cancelled=C
//
// In texts, a backslash, a line end, a carriage return and a tab are written
// as \\, \n, \r and \t, so that every row stays one line; bytes of a name
// that are not UTF-8 show as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>

class ItemFileList;

std::string EscapeReportText(const std::wstring& text);

// The line of row `index`, without a line end. Only a finished output is
// named; the error text is shown translated.
std::string FormatRowReport(size_t index, const ItemFileList& row);

struct BatchTally {
    int finished = 0;   // jobs that ended, cancelled ones not counted
    int succeeded = 0;  // ended without failure
    int failed = 0;     // failed, not cancelled
    int cancelled = 0;
};

// Counts one row by its state bits (ItemFileList::ROW_*).
void CountRowOutcome(int32_t state, BatchTally& tally);

std::string FormatBatchTally(const BatchTally& tally);
