/*
 * Copies the session's record and fits it to one row: its target video bit rate and an estimated
 * output size.
 */
#include "app/jobs/row_param.h"

#include <cmath>

#include "app/output/size_text.h"

CompressParam MakeRowParam(const ItemFileList& row, const CompressParam& session) {
    CompressParam param = session;
    const ItemFileList::Facts facts = row.GetFacts();
    param.bitrate = facts.videoBitRate * session.compresslevel / 100;
    param.sizetext.clear();
    if (row.HasKnownDuration() && facts.durationUs > 0) {
        // Rates are kbit/s and the duration is in microseconds: 900 × 50 / 100 = 450, plus 128
        // audio is 578 kbit/s; 60 s gives 578000 × 60 / 8 = 4335000 bytes.
        const double bitsPerSecond =
            static_cast<double>(facts.audioBitRate + param.bitrate) * 1000.0;
        const double bytes = bitsPerSecond * (static_cast<double>(facts.durationUs) / 1e6) / 8.0;
        FormatFileSize(static_cast<int64_t>(std::llround(bytes)), param.sizetext);
    }
    return param;
}
