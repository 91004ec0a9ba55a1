#pragma once

// A row's target video bit rate and its estimated output size: the one rule
// the file list, the settings dialogs and the headless batch all show.

#include <cstdint>
#include <optional>

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"

// `level` % of the source's video bit rate, in bit/s (truncated).
int64_t LevelVideoBps(int64_t sourceBps, int32_t level);
// The same in whole kbit/s, from the source's kbit/s.
int64_t LevelVideoKbps(int64_t sourceKbps, int32_t level);

// (video + audio) bit/s over the whole seconds of the duration, in bytes; 0
// when the duration or the rates are unknown, so no size comes out negative.
int64_t EstimateOutputBytes(int64_t videoBps, int64_t audioBps, int64_t durationUs);

// The estimate of a row with these facts encoded at `videoKbps`.
int64_t EstimateRowBytes(const ItemFileList::Facts& facts, int64_t videoKbps);

// What a job of the row in `session` is expected to write, in bytes: a
// video by its rates at the record's video rate over its whole duration
// (part seconds count here: a clip under a second writes something), a GIF
// by its source's size, which the optimiser's output seldom passes. None
// while unknown: the row is not analysed yet, or its facts give no duration
// or rates.
std::optional<uint64_t> EstimateJobBytes(int32_t session, const ItemFileList& row,
                                         const CompressParam& param);

// The record a new row starts with: the session's, with the level's share of
// the source's video rate (`bitrate`) and the estimate it gives (`sizetext`).
CompressParam MakeRowParam(const CompressParam& session, const ItemFileList::Facts& facts);
