#include "app/rows/row_estimate.h"

#include "app/output/size_text.h"
#include "app/settings/out_param_manager.h"

namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kBpsPerKbps = 1000;

}  // namespace

int64_t LevelVideoBps(int64_t sourceBps, int32_t level) {
    return sourceBps * level / 100;
}

int64_t LevelVideoKbps(int64_t sourceKbps, int32_t level) {
    return LevelVideoBps(sourceKbps * kBpsPerKbps, level) / kBpsPerKbps;
}

int64_t EstimateOutputBytes(int64_t videoBps, int64_t audioBps, int64_t durationUs) {
    // Part seconds count nothing.
    const int64_t seconds = durationUs / kUsPerSecond;
    const int64_t bits = (videoBps + audioBps) * seconds;
    return bits > 0 ? bits / 8 : 0;
}

int64_t EstimateRowBytes(const ItemFileList::Facts& facts, int64_t videoKbps) {
    return EstimateOutputBytes(videoKbps * kBpsPerKbps, facts.audioBitRate * kBpsPerKbps,
                               facts.durationUs);
}

int64_t EstimateJobBytes(int32_t session, const ItemFileList& row, const CompressParam& param) {
    if (row.IsAnalyPending()) return 0;
    if (session == kSessionGif) return static_cast<int64_t>(row.SourceSize());
    return EstimateRowBytes(row.GetFacts(), param.bitrate);
}

CompressParam MakeRowParam(const CompressParam& session, const ItemFileList::Facts& facts) {
    CompressParam param = session;
    // The estimate takes the exact share; the record keeps whole kbit/s.
    const int64_t videoBps = LevelVideoBps(facts.videoBitRate * kBpsPerKbps, session.compresslevel);
    FormatFileSize(
        EstimateOutputBytes(videoBps, facts.audioBitRate * kBpsPerKbps, facts.durationUs),
        param.sizetext);
    param.bitrate = videoBps / kBpsPerKbps;
    return param;
}
