#include "mainui/intake/new_row_param.h"

#include "app/output/size_text.h"

CompressParam MakeNewRowParam(const CompressParam& session, const ItemFileList::Facts& facts) {
    CompressParam param = session;
    const int64_t seconds = facts.durationUs / 1000000;
    const int64_t videoBps = facts.videoBitRate * 1000 * session.compresslevel / 100;
    const int64_t audioBps = facts.audioBitRate * 1000;
    // Rates or durations the source did not give make no negative size.
    const int64_t bytes = (audioBps + videoBps) * seconds / 8;
    FormatFileSize(bytes > 0 ? bytes : 0, param.sizetext);
    param.bitrate = videoBps / 1000;
    return param;
}
