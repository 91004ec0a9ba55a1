#pragma once

// The settings dialogs in their typical states, created (not shown) and
// initialised the way DoModal initialises them, for the tests and for
// ui_gallery. The application, the program's resources, the translation
// and the global definitions must be in place.

#include <cstdint>
#include <memory>

#include "app/settings/out_param_manager.h"
#include "mainui/settings/dlg_common_set.h"
#include "mainui/settings/dlg_compress_set.h"
#include "mainui/settings/dlg_gif_compress.h"

namespace settingsgallery {

// One row of 4 Mbit/s video, 128 kbit/s audio and 60 s at level 55 (the
// edit shows 2200).
std::unique_ptr<SDlgCompressSet> OpenCompressSetRow();
// The video session, balanced, level 30.
std::unique_ptr<SDlgCompressSet> OpenCompressSetBatch();
std::unique_ptr<SDlgGifCompress> OpenGifCompress(int32_t compresslevel, int32_t pixscale);
// Registers the combo box the dialog uses, as start-up does.
std::unique_ptr<SDlgCommonSet> OpenCommonSet(const OutParamManager& settings);

// The row of OpenCompressSetRow.
CompressParam RowParam();
inline constexpr int64_t kRowSourceBps = 4000000;
inline constexpr int64_t kRowRecommendedBps = 2073600;
inline constexpr int kRowAudioBps = 128000;
inline constexpr int64_t kRowDurationUs = 60500000;

}  // namespace settingsgallery
