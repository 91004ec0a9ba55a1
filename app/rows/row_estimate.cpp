/*
 * Turns a compression level and a row's source rates into a target video bit rate and an expected
 * output size. MakeRowParam builds a row's record from the session's level: LevelVideoBps gives
 * the exact share, and EstimateOutputBytes over whole seconds gives its size text.
 * EstimateJobBytes sizes a queued job from the record's kbit/s rate in long double, so part
 * seconds count there.
 */
#include "app/rows/row_estimate.h"

#include <cmath>

#include "app/output/size_text.h"
#include "app/settings/out_param_manager.h"

namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kBpsPerKbps = 1000;

}  // namespace

int64_t LevelVideoBps(int64_t sourceBps, int32_t level) {
    // Multiplies before dividing so the share keeps its precision: 1,500,000 bit/s at level 30
    // gives 450,000 bit/s.
    return sourceBps * level / 100;
}

int64_t LevelVideoKbps(int64_t sourceKbps, int32_t level) {
    // Takes the share in bit/s before truncating to kbit/s: 1,234 kbit/s at level 30 gives 370,200
    // bit/s, then 370 kbit/s.
    return LevelVideoBps(sourceKbps * kBpsPerKbps, level) / kBpsPerKbps;
}

int64_t EstimateOutputBytes(int64_t videoBps, int64_t audioBps, int64_t durationUs) {
    // Part seconds count nothing.
    const int64_t seconds = durationUs / kUsPerSecond;
    // Example: 400,000 + 128,000 bit/s over 90,500,000 us counts 90 seconds, which is 47,520,000
    // bits or 5,940,000 bytes; a product of zero or less gives 0.
    const int64_t bits = (videoBps + audioBps) * seconds;
    return bits > 0 ? bits / 8 : 0;
}

int64_t EstimateRowBytes(const ItemFileList::Facts& facts, int64_t videoKbps) {
    return EstimateOutputBytes(videoKbps * kBpsPerKbps, facts.audioBitRate * kBpsPerKbps,
                               facts.durationUs);
}

std::optional<uint64_t> EstimateJobBytes(int32_t session, const ItemFileList& row,
                                         const CompressParam& param) {
    if (row.IsAnalyPending()) return std::nullopt;
    // A GIF row is sized by its source file, with no rate arithmetic.
    if (session == kSessionGif) return row.SourceSize();
    const ItemFileList::Facts facts = row.GetFacts();
    // The record's bitrate holds only the video rate in kbit/s, so audio comes from the facts.
    const int64_t kbps = param.bitrate + facts.audioBitRate;
    if (kbps <= 0 || facts.durationUs <= 0) return std::nullopt;
    // In floating point: rate times microseconds can pass 64 bits.
    const long double bytes =
        std::ceil(static_cast<long double>(kbps) * kBpsPerKbps *
                  static_cast<long double>(facts.durationUs) / (8.0L * kUsPerSecond));
    // Capping at half the uint64 range keeps the cast from long double inside its range.
    constexpr long double kMost = static_cast<long double>(UINT64_MAX / 2);
    return bytes < kMost ? static_cast<uint64_t>(bytes) : static_cast<uint64_t>(kMost);
}

CompressParam MakeRowParam(const CompressParam& session, const ItemFileList::Facts& facts) {
    CompressParam param = session;
    // The estimate takes the exact share; the record keeps whole kbit/s.
    const int64_t videoBps = LevelVideoBps(facts.videoBitRate * kBpsPerKbps, session.compresslevel);
    FormatFileSize(
        EstimateOutputBytes(videoBps, facts.audioBitRate * kBpsPerKbps, facts.durationUs),
        param.sizetext);
    // Truncates only after the estimate has used the exact rate: 370,200 bit/s is stored as 370.
    param.bitrate = videoBps / kBpsPerKbps;
    return param;
}
