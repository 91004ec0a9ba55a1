#pragma once

// Whether a finished GIF run gave a result, and if not, why in the user's
// words. The optimiser merges identical neighbouring images, so a result is
// measured by its display time, never by its number of images.

#include <cstdint>
#include <string>

#include "app/gif/gifsicle_runner.h"

struct GifTimeline;

// The largest picture the optimiser is given, in pixels. Its memory grows
// with the picture (about 20 bytes a pixel when resizing), so a few bytes
// that claim a huge screen or image must not reach it.
constexpr int64_t kGifMaxPixels = 100'000'000;

// "" when the optimiser may take the source; else the row's error text: the
// picture (the screen and every image, also where one reaches past the
// screen) is larger than kGifMaxPixels.
std::wstring GifSourceRefusal(const GifTimeline& source);

// "" when the output may take the real name; else the row's error text,
// the same as a video job's for the same reason: the disk's words for a
// failed write, "the source ends early" for a source cut short or a result
// that plays clearly shorter than its source, "damaged" for a source with a
// block the optimiser could not read, the optimiser's own words for other
// failures. `ran` is false when the optimiser could not be run at all.
std::wstring GifRunFailure(bool ran, int result, const GifsicleReport& report,
                           const std::wstring& source, const std::wstring& output);

// "The source ends early: 1.5 of 3.0 s could be read" (translated) when
// `outputCs` falls clearly short of `sourceCs` (hundredths of a second);
// empty otherwise and when the source shows no time at all.
std::wstring GifTimeShortText(int64_t outputCs, int64_t sourceCs);
