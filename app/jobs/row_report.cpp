/*
 * Formats the batch report: it escapes texts so each row stays one line, writes a row's line from
 * its state, and tallies outcomes by state bits into a closing count line.
 */
#include "app/jobs/row_report.h"

#include "app/lang/tr.h"
#include "app/rows/item_file_list.h"
#include "platform/utf.h"

std::string EscapeReportText(const std::wstring& text) {
    std::string out;
    // Runs byte by byte over the UTF-8 text; bytes of multi-byte characters never equal these
    // ASCII values, so they pass unchanged.
    for (const char c : platform::WideToUtf8(platform::ForDisplay(text))) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FormatRowReport(size_t index, const ItemFileList& row) {
    const int32_t state = row.State();
    // Any state other than exactly ROW_DONE, even one with extra bits set, names no output.
    const std::wstring output =
        state == ItemFileList::ROW_DONE ? row.Text(ItemFileList::OutputPath) : L"";
    // A text kept untranslated still reads in English; translated ones pass.
    return "row=" + std::to_string(index) + " state=" + std::to_string(state) +
           " progress=" + std::to_string(static_cast<long long>(row.Progress())) +
           " src=" + EscapeReportText(row.Text(ItemFileList::SourcePath)) +
           " out=" + EscapeReportText(output) + " error=" + EscapeReportText(Tr(row.ErrorText()));
}

void CountRowOutcome(int32_t state, BatchTally& tally) {
    // Cancel is checked first, so a row both cancelled and failed counts only as cancelled; a
    // state with neither bit that is not exactly ROW_DONE is not counted at all.
    const bool cancelled = (state & ItemFileList::ROW_CANCELLED) != 0;
    if (cancelled) {
        ++tally.cancelled;
    } else if ((state & ItemFileList::ROW_FAILED) != 0) {
        ++tally.failed;
        ++tally.finished;
    } else if (state == ItemFileList::ROW_DONE) {
        ++tally.succeeded;
        ++tally.finished;
    }
}

std::string FormatBatchTally(const BatchTally& tally) {
    return "finished=" + std::to_string(tally.finished) +
           " succeeded=" + std::to_string(tally.succeeded) +
           " failed=" + std::to_string(tally.failed) +
           " cancelled=" + std::to_string(tally.cancelled);
}
